#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace tarnvelle::json {
namespace {

TEST(JsonWriter, KeepsOrderAndWritesNonFiniteAsNull) {
  Writer writer;
  writer.begin_object()
      .key("b").number(10.000000000000009)
      .key("a").number(std::numeric_limits<double>::quiet_NaN())
      .key("list").begin_array().number(25).number(-INFINITY).string("x\"\n").end_array()
      .key("n").integer(-9223372036854775807LL - 1)
      .end_object();
  EXPECT_EQ(writer.text(),
            R"({"b":10.000000000000009,"a":null,"list":[25,null,"x\"\n"],"n":-9223372036854775808})");
}

TEST(JsonWriter, SeparatesValuesInNestedAndEmptyContainers) {
  Writer writer;
  writer.begin_array()
      .begin_array().end_array()
      .begin_object().end_object()
      .begin_object().key("a").begin_array().end_array().key("b").raw(R"({"x":[1]})")
      .key("a long name that is well over forty-eight bytes long")
      .string("a long value that is well over forty-eight bytes long \"quoted\"")
      .end_object()
      .boolean(true).null().integer(-3)
      .end_array();
  EXPECT_EQ(writer.text(),
            R"([[],{},{"a":[],"b":{"x":[1]},"a long name that is well over forty-eight bytes long":)"
            R"("a long value that is well over forty-eight bytes long \"quoted\""},true,null,-3])");
}

TEST(JsonWriter, EscapesWhatJsonRequiresWhereverItStands) {
  struct Case {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain text longer than eight bytes", R"("plain text longer than eight bytes")"},
      {"\"", R"("\"")"},
      {"0123456\\89", R"("0123456\\89")"},
      {"01234567\"", R"("01234567\"")"},
      {std::string("abcdefghijklmno\0p", 17), R"("abcdefghijklmno\u0000p")"},
      {"\x01\x1f\x7f\b\f\r\t", "\"\\u0001\\u001f\x7f\\b\\f\\r\\t\""},
      {"\u00fc\u6771\u4eac \U0001F600 \u2028", "\"\u00fc\u6771\u4eac \U0001F600 \u2028\""},
      {"a\"b\\c\nd\"e\"f\"g\"h\"i", R"("a\"b\\c\nd\"e\"f\"g\"h\"i")"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_quoted(out, c.text);
    EXPECT_EQ(out, c.quoted);
  }
}

TEST(JsonReader, InvalidTypeTextsNameWhatCameAndWhatWasExpected) {
  simdjson::dom::parser parser;
  struct Case {
    const char* json;
    const char* text_error;
  } cases[] = {
      {"5", "invalid type: integer `5`, expected a string"},
      {"3.5", "invalid type: floating point `3.5`, expected a string"},
      {"null", "invalid type: null, expected a string"},
      {"true", "invalid type: boolean `true`, expected a string"},
      {"[1]", "invalid type: sequence, expected a string"},
      {"{}", "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    auto value = parse(parser, c.json);
    ASSERT_TRUE(value) << c.json;
    auto text = read_text(*value);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), c.text_error);
  }
}

TEST(JsonReader, Int64RangeIsEnforced) {
  simdjson::dom::parser parser;
  EXPECT_EQ(*read_int64(*parse(parser, "-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(read_int64(*parse(parser, "9223372036854775808")).error(),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(read_int64(*parse(parser, "3.5")).error(),
            "invalid type: floating point `3.5`, expected i64");
}

TEST(JsonReader, NotJsonFails) {
  simdjson::dom::parser parser;
  EXPECT_FALSE(parse(parser, "{\"a\":"));
  EXPECT_FALSE(parse(parser, "<html>"));
}

// Integers beyond 64 bits (JavaScript writes numbers from 2^64 up to 10^21 as plain digits)
// are read as the nearest double; everything else keeps its reading.
TEST(JsonReader, ReadsIntegersBeyondSixtyFourBitsAsDoubles) {
  struct Case {
    const char* text;
    simdjson::dom::element_type type;
    double value;
  };
  using Type = simdjson::dom::element_type;
  const Case cases[] = {
      {R"({"a":20000000000000000000})", Type::DOUBLE, 2e19},
      {R"({"a":-9223372036854775809})", Type::DOUBLE, -9223372036854775809.0},
      {R"({"a":123456789012345678901234567890})", Type::DOUBLE, 1.2345678901234568e29},
      {R"({"a":18446744073709551615})", Type::UINT64, 18446744073709551615.0},
      {R"({"a":-9223372036854775808})", Type::INT64, -9223372036854775808.0},
      {R"({"b":"a\"9","c":[1.5e300,-0.5,-7],"a":30000000000000000000})", Type::DOUBLE, 3e19},
  };
  for (const Case& c : cases) {
    simdjson::dom::parser parser;
    auto root = parse(parser, c.text);
    ASSERT_TRUE(root) << c.text << ": " << root.error();
    auto a = member(*root, "a");
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->type(), c.type) << c.text;
    EXPECT_EQ(*read_number(*a), c.value) << c.text;
  }
  simdjson::dom::parser parser;
  auto in_text = parse(parser, R"(["9\"99999999999999999999",99999999999999999999])");
  ASSERT_TRUE(in_text);
  EXPECT_EQ(to_text(*in_text), R"(["9\"99999999999999999999",1e+20])");
  for (const char* bad : {"1e400", "[1,-]", "[20000000000000000000x]"}) {
    EXPECT_FALSE(parse(parser, bad)) << bad;
  }
}

TEST(JsonReader, DuplicateMembersReadAsTheLastLikeJsonParse) {
  simdjson::dom::parser parser;
  auto root = parse(parser, R"({"a":1,"b":{"c":"x","c":"y"},"a":"two","a":3})");
  ASSERT_TRUE(root);
  EXPECT_EQ(*read_number(*member(*root, "a")), 3);
  auto inner = *read_object(*member(*root, "b"), "a map");
  EXPECT_EQ(*required_text(inner, "c"), "y");
  EXPECT_FALSE(member(*root, "z"));

  // A record reader sees the last one too, whatever shape the earlier ones had.
  auto session = parse(parser, R"({"access_token":5,"access_token":"t","name":"n","email":"e","picture":"p"})");
  ASSERT_TRUE(session);
  auto object = *read_object(*session, "a map");
  EXPECT_EQ(*required_text(object, "access_token"), "t");
}

}  // namespace
}  // namespace tarnvelle::json
