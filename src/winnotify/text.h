// Fitting UTF-8 text into the fixed UTF-16 text fields of a notification icon,
// and the trimming of white space that the shell's window titles share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace winnotify {

// Trims s, turns controls and runs of spaces into single spaces (keeping line
// feeds only when multiline), and cuts it with an ellipsis so that it fits a
// field of `limit` UTF-16 units (at least 3) including the terminator. The
// result always ends with one NUL and is at most `limit` units long.
std::u16string fit(std::string_view s, std::size_t limit, bool multiline);

// The UTF-16 form of a UTF-8 text; each byte that does not start a valid
// sequence becomes U+FFFD.
std::u16string utf16(std::string_view s);

// s without the white space at both ends: U+0009 to U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and
// U+3000. The bytes kept are s's own, so whatever lies between, invalid UTF-8
// included, stays as it was; a byte that does not start a valid sequence is
// not white space.
std::string_view trimWhiteSpace(std::string_view s);

// Whether s is empty once white space is trimmed from both ends.
bool isBlank(std::string_view s);

// Copies a fitted text to the start of a fixed field; the rest of the field is
// left as it was.
template <class Unit, std::size_t N>
void copyText(Unit (&field)[N], std::u16string_view text) {
    static_assert(sizeof(Unit) == sizeof(char16_t), "a UTF-16 field");
    const std::size_t n = text.size() < N ? text.size() : N;
    for (std::size_t i = 0; i < n; ++i) field[i] = static_cast<Unit>(text[i]);
}

}  // namespace winnotify
