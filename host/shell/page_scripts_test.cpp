#include "host/shell/page_scripts.h"

#include <gtest/gtest.h>

namespace tarnvelle {
namespace {

TEST(HostSettingsScript, QuotesTheValuesAsJson) {
  EXPECT_EQ(host_settings_script("http://127.0.0.1:8787", "desktop-linux"),
            R"(window.__TARNVELLE__ = Object.freeze({"apiBaseUrl":"http://127.0.0.1:8787","clientTag":"desktop-linux"});)");
  EXPECT_EQ(host_settings_script("x\"});alert(1);//", "t"),
            R"(window.__TARNVELLE__ = Object.freeze({"apiBaseUrl":"x\"});alert(1);//","clientTag":"t"});)");
}

TEST(DeepLinkEventScript, CarriesTheAddressesAsOneJsonList) {
  EXPECT_EQ(deep_link_event_script({"tarnvelle://oauth/callback?code=x"}),
            R"(window.dispatchEvent(new CustomEvent('tarnvelle-deep-link', { detail: ["tarnvelle://oauth/callback?code=x"] }));)");
  // A crafted address stays inside its string.
  EXPECT_EQ(deep_link_event_script({"tarnvelle://a\"]});alert(1);//", "tarnvelle://b\\\n"}),
            R"(window.dispatchEvent(new CustomEvent('tarnvelle-deep-link', { detail: ["tarnvelle://a\"]});alert(1);//","tarnvelle://b\\\n"] }));)");
}

}  // namespace
}  // namespace tarnvelle
