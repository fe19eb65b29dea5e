/*
 * Checks which message shapes read_bridge_message accepts and what command and argument text it
 * gives for each. Every refused shape must give the same failure text.
 */
#include "host/shell/bridge_message.h"

#include <gtest/gtest.h>

namespace tarnvelle {
namespace {

TEST(ReadBridgeMessage, ReadsTheCommandAndItsArgumentObject) {
  struct Case { const char* message; const char* command; const char* arguments; };
  // The cases show that member order is kept in the argument text, that "cmd" may follow "args",
  // and that an empty command name is accepted.
  const Case cases[] = {
      {R"({"cmd":"analyze_holdings","args":{"holdings":[]}})", "analyze_holdings", R"({"holdings":[]})"},
      {R"({"args":{"b":1,"a":"x"},"cmd":"c"})", "c", R"({"b":1,"a":"x"})"},
      {R"({"cmd":"load_session"})", "load_session", "{}"},
      {R"({"cmd":"load_session","args":null})", "load_session", "{}"},
      {R"({"cmd":"","args":{}})", "", "{}"},
  };
  for (const Case& c : cases) {
    auto call = read_bridge_message(c.message);
    ASSERT_TRUE(call) << c.message;
    EXPECT_EQ(call->command, c.command);
    EXPECT_EQ(call->arguments_json, c.arguments);
  }
}

TEST(ReadBridgeMessage, RefusesMessagesOfAnotherShape) {
  // Refused inputs: empty or non-JSON text, non-object roots, a missing or non-string "cmd",
  // non-object "args", and truncated JSON.
  for (const char* message : {"", "not json", "[]", "\"text\"", R"({"args":{}})",
                              R"({"cmd":5})", R"({"cmd":"x","args":[1]})", R"({"cmd":"x","args":"a"})",
                              R"({"cmd":"x")"}) {
    auto call = read_bridge_message(message);
    ASSERT_FALSE(call) << message;
    EXPECT_EQ(call.error(), R"(The bridge message must be {"cmd": name, "args": object}.)");
  }
}

}  // namespace
}  // namespace tarnvelle
