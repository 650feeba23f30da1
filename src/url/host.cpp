#include "url/host.h"

#include "url/escape.h"

namespace url::detail {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
  for (char c : s) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// "" or ":" followed by digits only.
bool validOptionalPort(std::string_view colonPort) {
  return colonPort.empty() || (colonPort[0] == ':' && allDigits(colonPort.substr(1)));
}

// dec-octet "." dec-octet "." dec-octet "." dec-octet, without leading zeros.
bool isIPv4(std::string_view s) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (s.empty() || s[0] != '.') return false;
      s.remove_prefix(1);
    }
    size_t n = 0;
    int value = 0;
    while (n < s.size() && n < 3 && isDigit(s[n])) value = value * 10 + (s[n++] - '0');
    if (n == 0 || value > 255 || (n > 1 && s[0] == '0')) return false;
    s.remove_prefix(n);
  }
  return s.empty();
}

// Colon-separated groups of 1 to 4 hex digits; the last may be an IPv4 address
// (worth two groups). Adds the number of 16-bit groups to count.
bool ipv6Groups(std::string_view s, bool ipv4Last, int& count) {
  if (s.empty()) return true;
  while (true) {
    size_t colon = s.find(':');
    std::string_view group = s.substr(0, colon);
    bool last = colon == std::string_view::npos;
    if (last && ipv4Last && group.find('.') != std::string_view::npos) {
      if (!isIPv4(group)) return false;
      count += 2;
      return true;
    }
    if (group.empty() || group.size() > 4) return false;
    for (char c : group) {
      if (hexValue(c) < 0) return false;
    }
    ++count;
    if (last) return true;
    s.remove_prefix(colon + 1);
  }
}

bool isIPv6(std::string_view s) {
  size_t gap = s.find("::");
  int count = 0;
  if (gap == std::string_view::npos) return ipv6Groups(s, true, count) && count == 8;
  std::string_view head = s.substr(0, gap);
  std::string_view tail = s.substr(gap + 2);
  if (tail.find("::") != std::string_view::npos) return false;
  return ipv6Groups(head, false, count) && ipv6Groups(tail, true, count) && count <= 7;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool isIPvFuture(std::string_view s) {
  if (s.empty() || (s[0] != 'v' && s[0] != 'V')) return false;
  size_t dot = s.find('.');
  if (dot == std::string_view::npos || dot == 1 || dot + 1 == s.size()) return false;
  for (size_t i = 1; i < dot; ++i) {
    if (hexValue(s[i]) < 0) return false;
  }
  for (size_t i = dot + 1; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
  }
  return true;
}

// Checks and decodes one run of host text, allowing the raw characters that
// rawOk accepts and escapes whose byte escapedOk accepts.
template <typename RawOk, typename EscapedOk>
std::optional<std::string> decodeChecked(std::string_view s, RawOk rawOk, EscapedOk escapedOk) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]);
      int lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      unsigned char byte = static_cast<unsigned char>(hi << 4 | lo);
      if (!escapedOk(byte)) return std::nullopt;
      out += static_cast<char>(byte);
      i += 2;
    } else {
      if (!rawOk(c)) return std::nullopt;
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool nonAscii(unsigned char c) { return c >= 0x80; }

std::optional<std::string> parseIPLiteral(std::string_view host) {
  size_t close = host.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view colonPort = host.substr(close + 1);
  if (!validOptionalPort(colonPort)) return std::nullopt;
  std::string_view inner = host.substr(1, close - 1);
  if (isIPvFuture(inner)) return std::string(host);

  std::string_view address = inner;
  std::string zone;
  if (size_t percent = inner.find("%25"); percent != std::string_view::npos) {
    address = inner.substr(0, percent);
    // A zone may escape only what it could write plainly, so that the decoded
    // host never gains a delimiter.
    auto decoded = decodeChecked(
        inner.substr(percent + 3), [](unsigned char c) { return isUnreserved(c); },
        [](unsigned char c) { return isUnreserved(c) || nonAscii(c); });
    if (!decoded || decoded->empty()) return std::nullopt;
    zone = "%" + *decoded;
  }
  if (!isIPv6(address)) return std::nullopt;
  return "[" + std::string(address) + zone + "]" + std::string(colonPort);
}

}  // namespace

std::optional<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') return parseIPLiteral(host);

  std::string_view name = host;
  std::string_view colonPort;
  if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    colonPort = host.substr(colon);
    if (!validOptionalPort(colonPort)) return std::nullopt;
  }
  // reg-name, with non-ASCII bytes taken as they are or escaped. An escape of
  // an ASCII byte could smuggle in a delimiter ("%2F" for "/"), so none is taken.
  auto decoded = decodeChecked(
      name, [](unsigned char c) { return isUnreserved(c) || isSubDelim(c) || nonAscii(c); }, nonAscii);
  if (!decoded) return std::nullopt;
  return *decoded + std::string(colonPort);
}

}  // namespace url::detail
