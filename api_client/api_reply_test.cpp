// Reading replies that arrived (no I/O): the body is checked where it lies and handed on.
#include <gtest/gtest.h>

#include "api_client/api_request.h"

namespace tarnvelle {
namespace {

// Builds a 200 reply with at least `room` spare bytes after the text, so the body can be parsed in
// place without reallocating.
HttpReply reply_with_room(const std::string& body, std::size_t room) {
  HttpReply reply{200, {}};
  reply.body.reserve(body.size() + room);
  reply.body.append(body);
  return reply;
}

TEST(ReadJsonReply, HandsOnTheBodysOwnBuffer) {
  const std::string text = R"({"holdings":[{"symbol":"ACME","quantity":3}],"note":")" + std::string(5000, 'n') + R"("})";
  HttpReply reply = reply_with_room(text, kReplyBodyPadding);
  const char* buffer = reply.body.data();
  auto read = read_json_reply(std::move(reply));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, text);
  // The 5000-character note keeps the body out of any short-string storage, so an equal pointer
  // shows the returned string is the reply's own buffer, not a copy.
  EXPECT_EQ(read->data(), buffer);
}

TEST(ReadJsonReply, ReadsBodiesWithoutRoomAndNumbersPastSixtyFourBits) {
  struct Case {
    const char* name;
    std::string body;
    bool succeeds;
  };
  const Case cases[] = {
      {"no room after the text", R"([1,2,3])", true},
      {"an integer past 64 bits", R"({"big":123456789012345678901234567890})", true},
      {"not JSON", "<html>", false},
      {"cut short", R"({"a":[1,2)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply reply{200, c.body};
    // shrink_to_fit asks to drop spare capacity, so the reader has to make room for the padding
    // itself.
    reply.body.shrink_to_fit();
    auto read = read_json_reply(std::move(reply));
    ASSERT_EQ(read.ok(), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(*read, c.body);
    } else {
      simdjson::dom::parser parser;
      // A failing body gives the same text json::parse gives.
      EXPECT_EQ(read.error(), json::parse(parser, c.body).error());
    }
  }
}

}  // namespace
}  // namespace tarnvelle
