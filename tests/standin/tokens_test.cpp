#include <gtest/gtest.h>

#include <limits>

#include "tokens.h"

using namespace ov::standin;

TEST(Tokens, TextsRoundTripWithEveryAwkwardByte) {
    const std::string texts[] = {
        "", "plain", "tab\there", "line\nbreak\r", "quote\"and\\backslash", std::string("\x01\x1f\x7f", 3),
        "null", "caf\xc3\xa9",
    };
    for (const auto& text : texts) {
        std::string token = quote(text);
        // A quoted token never holds a tab, newline or carriage return, so it can sit inside a
        // tab-separated, line-based record.
        EXPECT_EQ(token.find_first_of("\t\n\r"), std::string::npos) << token;
        auto back = parseToken(token);
        ASSERT_TRUE(back) << token;
        EXPECT_FALSE(back->isNull);
        EXPECT_EQ(back->text, text);
    }
}

TEST(Tokens, NullIsNotTheEmptyText) {
    EXPECT_EQ(textToken(nullptr), "null");
    EXPECT_EQ(textToken(""), "\"\"");
    EXPECT_TRUE(parseToken("null")->isNull);
    EXPECT_FALSE(parseToken("\"null\"")->isNull);
}

TEST(Tokens, MalformedQuotedTextsAreRefused) {
    for (const char* field : {"\"open", "\"bad\\q\"", "\"short\\x4\"", "\"inner\"quote\"", "\"\\\""}) {
        EXPECT_FALSE(parseToken(field)) << field;
    }
}

TEST(Tokens, DoublesAreShortestAndExact) {
    const double values[] = {0.1, -2, 1e300, 1.0 / 3, std::numeric_limits<double>::denorm_min()};
    for (double v : values) EXPECT_EQ(parseDouble(numberToken(v)), v);
    EXPECT_EQ(numberToken(0.1), "0.1");
    EXPECT_EQ(numberToken(-2.0), "-2");
}

TEST(Tokens, FieldsSplitAtEveryTab) {
    // A trailing tab still ends a field, so "a\t\tb\t" splits into four fields, the last one
    // empty.
    auto fields = splitFields("a\t\tb\t");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], "a");
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "b");
    EXPECT_EQ(fields[3], "");
    EXPECT_EQ(joinFields({"a", "", "b"}), "a\t\tb");
}

TEST(Tokens, NumbersMustBeWhole) {
    EXPECT_EQ(parseU32("42"), 42u);
    EXPECT_FALSE(parseU32("42x"));
    EXPECT_FALSE(parseU32("-1"));
    EXPECT_FALSE(parseU32("4294967296"));
    EXPECT_EQ(parseI32("-7"), -7);
    EXPECT_EQ(parseBool("true"), true);
    EXPECT_FALSE(parseBool("yes"));
}
