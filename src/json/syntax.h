#pragma once

// Pieces of the JSON grammar shared by the whole-text and the stream reader
// (internal).

#include <cstddef>
#include <string>

namespace json::syntax {

// Nesting deeper than this is refused (as Go does), so that the recursive
// walks over a document (decoding, writing) cannot run out of stack.
inline constexpr std::size_t kMaxDepth = 10000;

inline bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

inline int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The offending byte as it appears in an error text: 'x', '\'', '\x01'.
inline std::string quoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char digits[] = "0123456789abcdef";
  return std::string("'\\x") + digits[c >> 4] + digits[c & 15] + "'";
}

inline std::string invalidCharacter(unsigned char c, const std::string& context) {
  return "invalid character " + quoteChar(c) + " " + context;
}

}  // namespace json::syntax
