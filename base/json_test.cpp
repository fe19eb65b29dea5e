/*
 * Tests the JSON writer and reader with gtest. The writer tests chain Writer calls and compare the
 * whole output, covering comma placement, escaping through append_quoted and the inline short-text
 * path, number text checked against std::to_chars, and buffer growth with take. The reader tests
 * parse with a simdjson DOM parser and check what read_text, read_int64, read_number, member,
 * read_object and required_text return, including their exact error texts. Each parse result is
 * read before the same parser parses again.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace tarnvelle::json {
namespace {

// The int64 minimum is spelled -9223372036854775807LL - 1 because the literal 9223372036854775808
// does not fit in long long. The expected text keeps "b" before "a", so keys are not sorted.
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
  // After a container closes, the next sibling gets a comma. The value after a key gets none. The
  // long name is over put_text's 48-byte limit, so it goes through put_quoted, while raw inserts
  // its text unchanged.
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

// The writer's short-text path finds an escape at any place of texts of any length.
TEST(JsonWriter, NamesAndTextsEscapeAtEveryPlaceAndLength) {
  // Lengths 0 to 60 reach every copy_plain branch (1 to 3, 4 to 7 and 8 or more bytes) and the
  // fallback above 48 bytes. '\xc3' checks that high bytes are not flagged, and 'a' adds a case
  // with nothing to escape.
  for (std::size_t length = 0; length <= 60; ++length) {
    for (std::size_t place = 0; place <= length; ++place) {
      for (char special : {'"', '\\', '\n', '\x1f', 'a', '\xc3'}) {
        std::string text(length, 'x');
        // When place == length the text stays all 'x'.
        if (place < length) text[place] = special;
        std::string quoted;
        append_quoted(quoted, text);
        Writer writer;
        // The second key follows a value, so its leading comma goes through the same short-text
        // path. The output of append_quoted is the reference.
        writer.begin_object().key(text).string(text).key("k").string(text).end_object();
        EXPECT_EQ(writer.text(), "{" + quoted + ":" + quoted + ",\"k\":" + quoted + "}")
            << length << " " << place;
      }
    }
  }
}

// 64 bytes hold any double's shortest form with room to spare.
std::string std_to_chars(double value) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Numbers are written exactly as std::to_chars writes them (shortest digits that read back
// as the same double, fixed or scientific form, whichever is shorter); checked on chosen
// edges and on many values from every exponent, through the writer and format_number.
TEST(JsonWriter, NumbersAreTheShortestRoundTripTextOfStdToChars) {
  std::vector<double> values = {
      0.0, -0.0, 1, -1, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 10.000000000000009, 25, 100, 1e5,
      123456, 1e6, 1234567, 1e15, 1e16, 1e17, 1e21, 1e22, 1e23, 123e300, 0.001, 0.0001, 299792458.0,
      0.00012, 1.5e-7, 5e-324, 1e-323, 2.2250738585072014e-308, 2.2250738585072009e-308,
      1.7976931348623157e308, 9007199254740991.0, 9007199254740992.0, 9007199254740994.0,
      18014398509481984.0, 1152921504606846976.0, 123456789012345680000.0, 4.35, 0.07,
      1e-5, 1.234e-5, 9.999999999999999e22, 5e-310, 0x1p-1022, 0x1p-1074,
      0x1.fffffffffffffp-1023,
  };
  for (int e = -325; e <= 309; ++e) {
    const double power = std::pow(10.0, e);
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, INFINITY));
  }
  // Every power of two with its neighbours. A power of two has no fraction bits, which is
  // shortest_decimal's lower_closer case, and the subnormal ones go through std::to_chars.
  for (int e = -1074; e <= 1023; ++e) {
    const double power = std::ldexp(1.0, e);
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, INFINITY));
  }
  std::mt19937_64 random(2024);
  for (int i = 0; i < 300000; ++i) {  // any bit pattern
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  std::uniform_real_distribution<double> price(0, 1000);
  for (int i = 0; i < 300000; ++i) {  // money-like values and their products
    const double a = price(random);
    values.push_back(a);
    values.push_back(a * static_cast<double>(i % 400));
    values.push_back(std::round(a * 100) / 100);
    values.push_back(static_cast<double>(random() % 100000000) / 1000);
    // Shifted integers span all bit widths, so they cross the whole-number path and the 2^53 bound
    // where fixed forms are printed in full.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() >> (i % 64))));
  }
  int mismatches = 0;
  for (double value : values) {
    if (!std::isfinite(value)) continue;
    // Both signs are checked, since the '-' is written apart from the digits.
    for (double v : {value, -value}) {
      const std::string expected = std_to_chars(v);
      const std::string got = format_number(v);
      // Every mismatch is counted, but only the first 20 are reported.
      if (got != expected && ++mismatches <= 20) {
        ADD_FAILURE() << std::hexfloat << v << ": got " << got << ", std::to_chars " << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);

  Writer writer;
  writer.begin_array().number(0.1).number(-1e-7).number(5e-324).number(1e22).number(-0.0)
      .number(std::numeric_limits<double>::infinity()).number(123456.78).end_array();
  // Traced through write_shortest: 1e22 has n = 1 and x = 22, so fixed form takes 23 bytes and
  // "1e+22" takes 5. For 123456.78, n = 8 and x = 5, so fixed takes 9 bytes against 13 for
  // scientific. -0 keeps its sign.
  EXPECT_EQ(writer.text(), "[0.1,-1e-07,5e-324,1e+22,-0,null,123456.78]");
}

// 5000 rounds outgrow the first buffer several times. Every seventh string has a tab, so
// put_quoted trims the spare room and appends, between direct writes through room. This checks
// that size_ stays in step with the string.
TEST(JsonWriter, LongOutputGrowsAndTakeLeavesTheWriterEmpty) {
  Writer writer;
  std::string expected = "[";
  writer.begin_array();
  for (int i = 0; i < 5000; ++i) {
    const std::string plain = "item " + std::to_string(i);
    const bool tab = i % 7 == 0;
    writer.string(tab ? plain + "\t" : plain).number(i + 0.5).boolean(i % 2 == 0).null()
        .raw("{}").integer(-i);
    expected += (i ? ",\"" : "\"") + plain + (tab ? "\\t\"," : "\",") +
                std_to_chars(i + 0.5) + (i % 2 == 0 ? ",true" : ",false") + ",null,{}," +
                std::to_string(-i);
  }
  writer.end_array();
  expected += "]";
  EXPECT_EQ(writer.text(), expected);
  EXPECT_EQ(writer.take(), expected);
  // take moves the text out and leaves the writer empty.
  EXPECT_EQ(writer.text(), "");
}

// Each error names the JSON type it found and what was expected. Scalars also show their text.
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

// One past INT64_MAX is an invalid value, while 3.5 is an invalid type.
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
  // 2^64 - 1 stays UINT64 and INT64_MIN stays INT64, while larger magnitudes become DOUBLE. In the
  // last case "a" comes after a string with an escaped quote and a number array.
  const Case cases[] = {
      {R"({"a":20000000000000000000})", Type::DOUBLE, 2e19},
      {R"({"a":-9223372036854775809})", Type::DOUBLE, -9223372036854775809.0},
      {R"({"a":123456789012345678901234567890})", Type::DOUBLE, 1.2345678901234568e29},
      {R"({"a":18446744073709551615})", Type::UINT64, 18446744073709551615.0},
      {R"({"a":-9223372036854775808})", Type::INT64, -9223372036854775808.0},
      {R"({"b":"a\"9","c":[1.5e300,-0.5,-7],"a":30000000000000000000})", Type::DOUBLE, 3e19},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh parser.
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
  // The digits inside the quoted string stay as they are. Only the bare integer comes back as
  // 1e+20.
  EXPECT_EQ(to_text(*in_text), R"(["9\"99999999999999999999",1e+20])");
  // An exponent beyond double range, a lone minus and digits followed by a letter all fail to
  // parse.
  for (const char* bad : {"1e400", "[1,-]", "[20000000000000000000x]"}) {
    EXPECT_FALSE(parse(parser, bad)) << bad;
  }
}

TEST(JsonReader, DuplicateMembersReadAsTheLastLikeJsonParse) {
  simdjson::dom::parser parser;
  auto root = parse(parser, R"({"a":1,"b":{"c":"x","c":"y"},"a":"two","a":3})");
  ASSERT_TRUE(root);
  // Of the three "a" members, the last one is read, and the same holds inside the nested object.
  // member is falsy for an absent key.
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
