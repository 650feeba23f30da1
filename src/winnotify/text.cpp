/*
 * Converts UTF-8 text to UTF-16 for fixed notification fields. It decodes one character at a time,
 * so a byte that starts no valid sequence becomes U+FFFD instead of stopping the work.
 * trimWhiteSpace steps through characters but slices the original bytes. fit trims the text,
 * collapses controls and spaces, trims again, converts to UTF-16, and cuts with an ellipsis and a
 * NUL so the result fits its field.
 */
#include "winnotify/text.h"

#include "json/utf8.h"

#include <cstdint>
#include <vector>

namespace winnotify {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at s[i]; a byte that does not start a valid sequence
// is one U+FFFD.
char32_t decodeOne(std::string_view s, std::size_t& i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    if (*p < 0x80) {
        ++i;
        return *p;
    }
    const std::size_t len = json::utf8::sequenceLength(p, p + (s.size() - i));
    if (len == 0) {
        ++i;
        return kReplacement;
    }
    // The lead byte keeps its low 7 − len bits; for C3 A9, len is 2, the mask is 0xFF >> 3 = 0x1F,
    // and 0x03 << 6 | 0x29 gives U+00E9.
    char32_t c = p[0] & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (p[k] & 0x3F);
    i += len;
    return c;
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Characters that collapse into one space.
bool collapses(char32_t c) { return c < 0x20 || c == 0x7F || c == 0x20 || c == 0xA0; }

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u < 0xDC00; }

std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < s.size();) chars.push_back(decodeOne(s, i));
    return chars;
}

std::u16string encode(const std::vector<char32_t>& chars) {
    std::u16string w;
    for (char32_t c : chars) {
        if (c > 0xFFFF) {
            // For U+1F600, the remainder 0xF600 splits into the units 0xD83D and 0xDE00.
            c -= 0x10000;
            w.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            w.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            w.push_back(static_cast<char16_t>(c));
        }
    }
    return w;
}

}  // namespace

std::u16string utf16(std::string_view s) { return encode(decode(s)); }

std::string_view trimWhiteSpace(std::string_view s) {
    std::size_t begin = std::string_view::npos, end = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        // Only non-white characters move begin and end, so end lands just past the last of them,
        // and every byte in between is kept as it was.
        if (isWhiteSpace(decodeOne(s, i))) continue;
        if (begin == std::string_view::npos) begin = at;
        end = i;
    }
    if (begin == std::string_view::npos) return s.substr(0, 0);
    return s.substr(begin, end - begin);
}

bool isBlank(std::string_view s) { return trimWhiteSpace(s).empty(); }

std::u16string fit(std::string_view s, std::size_t limit, bool multiline) {
    const std::string_view t = trimWhiteSpace(s);

    // Built as UTF-8 again, so that the same trim serves after collapsing.
    std::string u;
    bool collapsed = false;
    for (std::size_t i = 0; i < t.size();) {
        const char32_t c = decodeOne(t, i);
        // With multiline, a line feed passes through and ends the run, so spaces on both sides of
        // it survive; otherwise a line feed collapses like any other control.
        if (c == U'\n' && multiline) {
            u.push_back('\n');
            collapsed = false;
        } else if (collapses(c)) {
            if (!collapsed) u.push_back(' ');
            collapsed = true;
        } else {
            json::utf8::appendRune(u, c);
            collapsed = false;
        }
    }
    // The second trim drops spaces made from controls at either end, so "\x01hi" becomes " hi" and
    // then "hi".
    std::u16string w = utf16(trimWhiteSpace(u));
    // Cuts when the text plus its NUL would exceed limit; keeping limit − 2 units leaves room for
    // the ellipsis and the NUL, so with limit 128 the result is exactly 128 units, and reading
    // index limit − 3 needs limit to be at least 3.
    if (w.size() > limit - 1) {
        // Never leave half of a surrogate pair before the ellipsis.
        const std::size_t keep = isHighSurrogate(w[limit - 3]) ? limit - 3 : limit - 2;
        w.resize(keep);
        w.push_back(u'\u2026');
    }
    w.push_back(u'\0');
    return w;
}

}  // namespace winnotify
