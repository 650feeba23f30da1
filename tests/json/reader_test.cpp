// Reading whole texts: syntax, strings, numbers and the raw bytes of values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace {

using json::Document;
using json::Kind;

TEST(JsonReader, AcceptsOneValueWithWhiteSpaceAround) {
  const struct {
    std::string text;
    Kind kind;
    std::string raw;
  } cases[] = {
      {"{}", Kind::Object, "{}"},
      {" \t\r\n[ ] \n", Kind::Array, "[ ]"},
      {"null", Kind::Null, "null"},
      {"true", Kind::True, "true"},
      {" false ", Kind::False, "false"},
      {"-0.5e+10", Kind::Number, "-0.5e+10"},
      {"\"a\\\"b\"", Kind::String, "\"a\\\"b\""},
      {"{ \"a\" : [1, {\"b\":null}] }", Kind::Object, "{ \"a\" : [1, {\"b\":null}] }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Document doc;
    // parse returns an empty result on success; raw() is the value's own bytes, with the
    // surrounding white space trimmed and the inner spacing kept.
    ASSERT_FALSE(doc.parse(c.text));
    EXPECT_EQ(doc.root().kind(), c.kind);
    EXPECT_EQ(doc.root().raw(), c.raw);
  }
}

TEST(JsonReader, RefusesAnythingButExactlyOneValidValue) {
  const std::string cases[] = {
      "",
      "   ",
      "\xEF\xBB\xBF{}",  // byte-order mark
      "{} x",
      "{}{}",
      "1 2",
      "[1,]",
      "{\"a\":1,}",
      "{,}",
      "{\"a\" 1}",
      "{\"a\":1",
      "{'a':1}",
      "{a:1}",
      "[",
      "01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "1e+",
      "NaN",
      "Infinity",
      "tru",
      "nul",
      "True",
      "\"abc",
      "\"a\x01b\"",
      "\"tab\there\"",
      "\"\\x\"",
      "\"\\u12g4\"",
      "\"\\u12\"",
      std::string("\"a\0b\"", 5),
      "[1]]",
  };
  // The NUL case is built with an explicit length of 5, because a string literal alone would stop
  // at the NUL byte and so test a different text.
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    Document doc;
    EXPECT_TRUE(doc.parse(text));
  }
}

TEST(JsonReader, ReportsErrorsInGoWords) {
  Document doc;
  // One Document is reused here; each parse reports only its own error.
  EXPECT_EQ(doc.parse("")->text, "unexpected end of JSON input");
  EXPECT_EQ(doc.parse("{\"a\":")->text, "unexpected end of JSON input");
  EXPECT_EQ(doc.parse("x")->text, "invalid character 'x' looking for beginning of value");
  EXPECT_EQ(doc.parse("{} x")->text, "invalid character 'x' after top-level value");
  EXPECT_EQ(doc.parse("[1 2]")->text, "invalid character '2' after array element");
}

TEST(JsonReader, LimitsNesting) {
  Document doc;
  EXPECT_FALSE(doc.parse(std::string(10000, '[') + std::string(10000, ']')));
  // 10000 nested arrays parse and 10001 fail; the reader's message has no "json:" prefix, unlike
  // decode's.
  EXPECT_EQ(doc.parse(std::string(10001, '[') + std::string(10001, ']'))->text, "exceeded max depth");
}

TEST(JsonReader, ResolvesStrings) {
  const struct {
    std::string text;
    std::string value;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("")", ""},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},                   // surrogate pair
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},                           // lone high surrogate
      {R"("\ude00")", "\xEF\xBF\xBD"},                             // lone low surrogate
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},                   // high, then no low
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // second high pairs
      {"\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\"a\xFFz\"", "a\xEF\xBF\xBDz"},                                      // invalid byte
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},                          // overlong: each byte
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // UTF-8 surrogate
      {"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},                          // cut short
      {"\"\xF4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
      {"\"0123456789abcdef\\n0123456789abcdef\"", "0123456789abcdef\n0123456789abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Document doc;
    ASSERT_FALSE(doc.parse(c.text));
    // string() resolves escapes and puts a replacement character in place of each invalid unit or
    // lone surrogate, while raw() still returns the input bytes, escapes included.
    EXPECT_EQ(doc.root().string(), c.value);
    EXPECT_EQ(doc.root().raw(), c.text);
  }
}

TEST(JsonReader, ConvertsNumbers) {
  const struct {
    std::string text;
    std::optional<std::int64_t> int64;
    std::optional<double> number;
  } cases[] = {
      {"7", 7, 7.0},
      {"-0", 0, -0.0},
      {"7.0", std::nullopt, 7.0},
      {"7e0", std::nullopt, 7.0},
      {"9223372036854775807", INT64_MAX, 9223372036854775807.0},
      {"-9223372036854775808", INT64_MIN, -9223372036854775808.0},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0},
      {"1e400", std::nullopt, std::nullopt},
      {"-1E+400", std::nullopt, std::nullopt},
      {"1e-400", std::nullopt, 0.0},
      {"0.000000000000000000000000000000000000000000000000000000000000000000001e-300", std::nullopt, 0.0},
      {"123456789e-335", std::nullopt, 0.0},
      {"4.9e-324", std::nullopt, 4.9e-324},
      {"1.7976931348623157e308", std::nullopt, 1.7976931348623157e308},
      {"1.7976931348623159e308", std::nullopt, std::nullopt},  // rounds past the largest double
      {"2e-324", std::nullopt, 0.0},                            // rounds below the smallest one
      // Exponents at and beyond the 64-bit limits, both ways.
      {"1e9223372036854775807", std::nullopt, std::nullopt},
      {"1e9223372036854775808", std::nullopt, std::nullopt},
      {"1e+99999999999999999999999", std::nullopt, std::nullopt},
      {"-0.1e9223372036854775807", std::nullopt, std::nullopt},
      {"10000e-9223372036854775807", std::nullopt, 0.0},
      {"0.001e-9223372036854775807", std::nullopt, 0.0},
      {"1e-9223372036854775808", std::nullopt, 0.0},
      {"-1e-99999999999999999999999", std::nullopt, -0.0},
      {"0e9223372036854775807", std::nullopt, 0.0},
      {"0.000e99999999999999999999999", std::nullopt, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Document doc;
    ASSERT_FALSE(doc.parse(c.text));
    // int64() is present only for a literal with no fraction or exponent that fits 64 bits;
    // number() is absent when the value rounds past the largest double, and zero when it falls
    // below the smallest.
    EXPECT_EQ(doc.root().int64(), c.int64);
    EXPECT_EQ(doc.root().number(), c.number);
  }
  Document doc;
  ASSERT_FALSE(doc.parse("-1e-400"));
  // -1e-400 underflows to negative zero, which an equality test against 0.0 cannot tell apart, so
  // the sign is checked directly.
  EXPECT_TRUE(std::signbit(*doc.root().number()));
}

TEST(JsonReader, KeepsTheExactBytesOfEveryValue) {
  const std::string text = "{ \"b\" : 1 , \"a\":[ 1,\n2 ], \"b\":{\"x\" :\"\\u0041\"} }";
  Document doc;
  ASSERT_FALSE(doc.parse(text));
  std::vector<std::pair<std::string, std::string>> members;
  // members() keeps every key in document order, repeated ones included, while find() returns the
  // last match, compared byte for byte.
  for (const json::Member& m : doc.root().members()) members.emplace_back(m.key, m.value().raw());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"b", "1"}, {"a", "[ 1,\n2 ]"}, {"b", "{\"x\" :\"\\u0041\"}"}};
  EXPECT_EQ(members, expected);
  EXPECT_EQ(doc.root().size(), 3u);
  EXPECT_EQ(doc.root().find("b")->raw(), "{\"x\" :\"\\u0041\"}");  // the last of a repeated key
  EXPECT_FALSE(doc.root().find("B"));                              // byte for byte
  std::vector<std::string> elements;
  for (json::Node e : doc.root().find("a")->elements()) elements.emplace_back(e.raw());
  EXPECT_EQ(elements, (std::vector<std::string>{"1", "2"}));
}

TEST(JsonReader, AFailedParseLeavesAnEmptyNull) {
  Document doc;
  EXPECT_TRUE(doc.root().isNull());
  ASSERT_FALSE(doc.parse("[1,2]"));
  // A failed parse resets the root even after an earlier success, so the earlier [1,2] is gone.
  ASSERT_TRUE(doc.parse("[1,"));
  EXPECT_TRUE(doc.root().isNull());
  EXPECT_EQ(doc.root().raw(), "");
  EXPECT_EQ(doc.root().size(), 0u);
}

TEST(JsonReader, DocumentOwnsItsTextWhenMoved) {
  Document doc;
  ASSERT_FALSE(doc.parse("[\"short\"]"));
  // root() still reads the text after the move, so the Document carries its text with it instead
  // of pointing into the string given to parse.
  Document moved = std::move(doc);
  EXPECT_EQ(moved.root().raw(), "[\"short\"]");
  EXPECT_EQ((*moved.root().elements().begin()).string(), "short");
}

}  // namespace
