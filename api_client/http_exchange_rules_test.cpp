// The rules every HTTP backend applies, on their own (the backends' tests show them at work).
#include <gtest/gtest.h>

#include "api_client/http_exchange_rules.h"

namespace tarnvelle {
namespace {

// The table covers each branch of redirect_step. 300 and 304 fall outside 301 to 303 and answer.
// 301 to 303 with a body answer. 307 and 308 with a body follow only within the origin.
TEST(RedirectRules, WhatARequestDoesWithEachRedirect) {
  struct Case {
    long status;
    bool has_body;
    bool same_origin;
    RedirectStep step;
  };
  const Case cases[] = {
      {301, false, true, RedirectStep::Follow},  {302, false, false, RedirectStep::Follow},
      {303, false, true, RedirectStep::Follow},  {307, false, false, RedirectStep::Follow},
      {308, false, false, RedirectStep::Follow}, {300, false, true, RedirectStep::Answer},
      {304, false, true, RedirectStep::Answer},  {301, true, true, RedirectStep::Answer},
      {302, true, false, RedirectStep::Answer},  {303, true, true, RedirectStep::Answer},
      {307, true, true, RedirectStep::Follow},   {308, true, true, RedirectStep::Follow},
      {307, true, false, RedirectStep::Refuse},  {308, true, false, RedirectStep::Refuse},
  };
  // SCOPED_TRACE names status, body and origin, so a failing row is identifiable in the output.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + (c.has_body ? " with a body" : "") +
                 (c.same_origin ? " within the origin" : " to another origin"));
    EXPECT_EQ(redirect_step(c.status, c.has_body, c.same_origin), c.step);
  }
  // The scheme and host are lower-cased, and the port is printed as a number.
  EXPECT_EQ(origin_text("HTTPS", "LocalHost", 8443), "https://localhost:8443");
}

TEST(RedirectRules, RefusedRedirectsNameTheOriginTheyPointTo) {
  // The origin in the refusal text is passed through unchanged.
  EXPECT_EQ(redirect_leaves_origin_text("https://localhost:8443"),
            "The service redirected the request to another address (https://localhost:8443); it was not sent there.");
}

}  // namespace
}  // namespace tarnvelle
