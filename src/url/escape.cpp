/*
 * Decides for each component which bytes are percent-escaped, and escapes, decodes and checks text
 * by those rules; the host, path, fragment and user information each have their own set.
 */
#include "url/escape.h"

namespace url::detail {

namespace {

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool oneOf(unsigned char c, std::string_view set) { return set.find(static_cast<char>(c)) != std::string_view::npos; }

}  // namespace

bool isUnreserved(unsigned char c) { return isAlnum(c) || oneOf(c, "-._~"); }

bool isSubDelim(unsigned char c) { return oneOf(c, "!$&'()*+,;="); }

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Order matters: letters and digits, then the host's kept delimiters, then the unreserved marks
// are passed before the reserved set is judged per component, so "?" is escaped in a path but kept
// in a fragment.
bool shouldEscape(unsigned char c, Component component) {
  if (isAlnum(c)) return false;
  // The host keeps its sub-delimiters, the port colon and the IPv6 brackets.
  if (component == Component::Host && oneOf(c, "!$&'()*+,;=:[]<>\"")) return false;
  if (oneOf(c, "-_.~")) return false;
  if (oneOf(c, "$&+,/:;=?@")) {
    switch (component) {
      case Component::Path:
        return c == '?';
      case Component::UserPassword:
        return oneOf(c, "@/?:");
      case Component::Fragment:
        return false;
      case Component::Host:
        return true;
    }
  }
  // Any byte that reaches here and that no rule kept, such as a space or a non-ASCII byte, is
  // escaped.
  if (component == Component::Fragment && oneOf(c, "!()*")) return false;
  return true;
}

std::string escape(std::string_view decoded, Component component) {
  static constexpr char upperHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(decoded.size());
  for (unsigned char c : decoded) {
    if (shouldEscape(c, component)) {
      out += '%';
      // The high nibble is written before the low one: a space (0x20) gives "%20", and "?" (0x3F)
      // gives "%3F".
      out += upperHex[c >> 4];
      out += upperHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::string> unescape(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out += encoded[i];
      continue;
    }
    // Two more characters must follow: "%4" at the end fails, while "%41" decodes to "A".
    if (i + 2 >= encoded.size()) return std::nullopt;
    int hi = hexValue(encoded[i + 1]);
    int lo = hexValue(encoded[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  return out;
}

bool validPercent(std::string_view encoded) {
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') continue;
    if (i + 2 >= encoded.size() || hexValue(encoded[i + 1]) < 0 || hexValue(encoded[i + 2]) < 0) return false;
    i += 2;
  }
  return true;
}

bool validEncoded(std::string_view encoded, Component component) {
  for (unsigned char c : encoded) {
    // These pass in any component; whether a "%" starts a valid escape is not checked here.
    if (oneOf(c, "!$&'()*+,;=:@[]%")) continue;
    if (shouldEscape(c, component)) return false;
  }
  return true;
}

}  // namespace url::detail
