/*
 * Checks the balloon text helpers: `fit` turns UTF-8 into a terminated UTF-16 string of at most a
 * given length, `trimWhiteSpace` strips a fixed set of white-space characters from both ends, and
 * `copyText` copies UTF-16 into a fixed field. The table cases run through one parameterised test,
 * which checks every result of `fit` the same way. The other tests pin the exact character set for
 * trimming and how far copying reaches.
 */
#include "winnotify/text.h"

#include "json/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

using winnotify::fit;

// One `fit` case. `limit` counts the terminator. `want` is the expected text with the terminator
// removed, so the size checks below see one more unit than `want` holds.
struct FitCase {
    const char* name;
    std::string in;
    std::size_t limit;
    bool multiline;
    std::u16string want;  // without the terminator
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }
std::u16string repeat16(char16_t c, std::size_t n) { return std::u16string(n, c); }

// When the text is cut, it keeps `limit - 2` units plus the ellipsis and the terminator. For
// example, 64 'x' with limit 64 gives 62 'x', then U+2026, then the terminator: 64 units in all.
const FitCase kFitCases[] = {
    {"Empty", "", 64, false, u""},
    {"WhiteSpaceOnly", " \t\r\n\u00a0\u3000 ", 256, true, u""},
    {"TabsCollapse", "a\t\tb", 64, false, u"a b"},
    {"NoBreakSpacesCollapse", "a\u00a0 \u00a0b", 64, false, u"a b"},
    {"LeadingControlTrimmed", "\x01hello", 64, false, u"hello"},
    {"DeleteCollapses", "a\x7f\x7f b", 64, false, u"a b"},
    {"SingleLineBreak", "a\r\nb", 64, false, u"a b"},
    {"MultiLineBreak", "a\r\nb", 256, true, u"a \nb"},
    {"MultiLineFeedsKept", "a\n\n\nb", 256, true, u"a\n\n\nb"},
    {"MultiLineSpacesAroundFeed", "a \n b", 256, true, u"a \n b"},
    {"MultiLineEdgeFeedsTrimmed", "\n\na\n\n", 256, true, u"a"},
    {"OtherSpacesStayInside", "a\u2003\u3000b\u0085c", 64, false, u"a\u2003\u3000b\u0085c"},
    {"C1ControlStaysInside", "a\u0080b", 64, false, u"a\u0080b"},
    {"InvalidBytesBecomeReplacement", "a\xff\xc0\x80z", 64, false, u"a\ufffd\ufffd\ufffdz"},
    {"EncodedSurrogateIsInvalid", "\xed\xa0\x80", 64, false, u"\ufffd\ufffd\ufffd"},
    {"TruncatedSequence", "ab\xe2\x82", 64, false, u"ab\ufffd\ufffd"},
    {"AstralEncodedAsPair", "\U0001F600", 64, false, u"\U0001F600"},
    {"LimitMinusOneFits", repeat('x', 63), 64, false, repeat16(u'x', 63)},
    {"LimitIsCut", repeat('x', 64), 64, false, repeat16(u'x', 62) + u"\u2026"},
    {"TitleOfHundred", repeat('t', 100), 64, false, repeat16(u't', 62) + u"\u2026"},
    // The pair would straddle the cut: it is dropped whole.
    {"AstralAtCut", repeat('x', 61) + "\U0001F600" + "yy", 64, false,
     repeat16(u'x', 61) + u"\u2026"},
    // The pair ends exactly where the cut keeps: it stays.
    {"AstralBeforeCut", repeat('x', 60) + "\U0001F600" + "yy", 64, false,
     repeat16(u'x', 60) + u"\U0001F600\u2026"},
    {"NothingTrimmedAfterCut", "ab cd", 5, false, u"ab \u2026"},
    {"SmallestLimit", "abc", 3, false, u"a\u2026"},
    {"SmallestLimitAstral", "\U0001F600a", 3, false, u"\u2026"},
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class BalloonFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(BalloonFitTest, Fits) {
    const FitCase& c = GetParam();
    const std::u16string got = fit(c.in, c.limit, c.multiline);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), u'\0');
    // This passes even when a cut comes out short, as happens at a surrogate pair.
    EXPECT_LE(got.size(), c.limit);
    EXPECT_EQ(got.substr(0, got.size() - 1), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, BalloonFitTest, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cut would keep units 0 to 61. The pair sits at units 61 and 62, so it is dropped whole,
// leaving 61 + 1 + 1 = 63 units. A plain 100-character input fills all 64.
TEST(BalloonFitTest, CutAtSurrogateIsOneUnitShort) {
    EXPECT_EQ(fit(repeat('x', 61) + "\U0001F600yy", 64, false).size(), 63u);
    EXPECT_EQ(fit(repeat('x', 100), 64, false).size(), 64u);
}

// The one definition of white space, which window titles share too: each
// listed character goes at either end; its neighbours, and every byte between,
// stay as they were.
TEST(TrimWhiteSpaceTest, TrimsTheListedCharactersOnly) {
    const auto utf8 = [](char32_t c) {
        std::string s;
        json::utf8::appendRune(s, c);
        return s;
    };
    // Each of these code points is stripped from both ends, and any run of them is stripped too,
    // but a copy between 'x' and 'y' stays.
    for (char32_t c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                       0x202F, 0x205F, 0x3000}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const std::string w = utf8(c);
        EXPECT_EQ(winnotify::trimWhiteSpace(w + w + "x" + w + "y" + w), "x" + w + "y");
    }
    // These code points neighbour the listed ones but are not white space. Only the ASCII spaces
    // around them go.
    for (char32_t c : {0x08, 0x0E, 0x1F, 0x84, 0xA1, 0x180E, 0x200B, 0x2027, 0x202A, 0x205E,
                       0x3001, 0xFEFF}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const std::string o = utf8(c);
        EXPECT_EQ(winnotify::trimWhiteSpace(" " + o + "x" + o + " "), o + "x" + o);
    }
    // The tab and the trailing U+00A0 are removed. The bytes left inside stay unchanged, whether
    // they are a truncated sequence, an inner space or a stray 0xFF.
    EXPECT_EQ(winnotify::trimWhiteSpace("\t\xe3\x80 \xff\xc2\xa0"), "\xe3\x80 \xff");
    EXPECT_EQ(winnotify::trimWhiteSpace("\u00a0\u3000 "), "");
}

TEST(CopyTextTest, CopiesIntoFieldAndLeavesTheRest) {
    char16_t field[8];
    std::fill(std::begin(field), std::end(field), u'#');
    // `fit` yields four units here ("abc" plus the terminator), so `copyText` writes only those
    // and leaves the last four '#' untouched.
    winnotify::copyText(field, fit("abc", 8, false));
    EXPECT_EQ(std::u16string(field, 8), std::u16string(u"abc\0####", 8));
}

TEST(CopyTextTest, StopsAtTheFieldsEnd) {
    char16_t field[4] = {};
    // The source is longer than the field, so copying stops after four units and no terminator is
    // written.
    winnotify::copyText(field, std::u16string_view(u"abcdef"));
    EXPECT_EQ(std::u16string(field, 4), u"abcd");
}

}  // namespace
