#include "url/url.h"

#include "url/compose.h"
#include "url/escape.h"
#include "url/host.h"

namespace url {

using detail::Component;

namespace {

bool hasControlByte(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits "scheme:rest". No scheme when the text does not begin with one; a
// colon in first place is an error.
bool splitScheme(std::string_view text, std::string& scheme, std::string_view& rest) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (isAlpha(c)) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return false;
      scheme.assign(text.substr(0, i));
      for (char& s : scheme) {
        if (s >= 'A' && s <= 'Z') s = static_cast<char>(s - 'A' + 'a');
      }
      rest = text.substr(i + 1);
      return true;
    }
    break;
  }
  rest = text;
  return true;
}

// userinfo may hold these besides escapes; the last "@" ends it.
bool validUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if (detail::isUnreserved(c) || detail::isSubDelim(c)) continue;
    if (c == ':' || c == '%' || c == '@') continue;
    return false;
  }
  return true;
}

// Decodes an escaped component. The text as written is kept as a hint when it
// is valid for the component and differs from the default escaping, so that
// toString gives it back.
bool decode(std::string_view encoded, Component component, std::string& decoded, std::string& hint) {
  auto text = detail::unescape(encoded);
  if (!text) return false;
  decoded = std::move(*text);
  hint.clear();
  if (encoded != detail::escape(decoded, component) && detail::validEncoded(encoded, component)) hint = encoded;
  return true;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  if (hasControlByte(text)) return std::nullopt;
  URL u;

  std::string_view rest = text;
  std::string_view fragment;
  bool hasFragment = false;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
    hasFragment = true;
  }

  if (!splitScheme(rest, u.scheme_, rest)) return std::nullopt;

  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    u.hasQuery_ = true;
    u.rawQuery_.assign(rest.substr(question + 1));
    rest = rest.substr(0, question);
    // The query is kept raw and never decoded here, so a "%" that starts no
    // escape ("?q=50%") stays as written, as a web view keeps it.
  }

  if (rest.empty() || rest[0] != '/') {
    if (!u.scheme_.empty()) {
      // A rootless path after a scheme (mailto:x) stays as written.
      if (!detail::validPercent(rest)) return std::nullopt;
      u.opaque_.assign(rest);
      if (hasFragment && !decode(fragment, Component::Fragment, u.fragment_, u.rawFragment_)) return std::nullopt;
      return u;
    }
    // "a:b" would have been a scheme; a relative reference cannot begin so.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) return std::nullopt;
  }

  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (!u.parseAuthority(authority)) return std::nullopt;
  }

  if (!decode(rest, Component::Path, u.path_, u.rawPath_)) return std::nullopt;
  if (hasFragment && !decode(fragment, Component::Fragment, u.fragment_, u.rawFragment_)) return std::nullopt;
  return u;
}

bool URL::parseAuthority(std::string_view authority) {
  hasAuthority_ = true;
  size_t at = authority.rfind('@');
  auto host = detail::parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return false;
  host_ = std::move(*host);
  if (at == std::string_view::npos) return true;

  std::string_view userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return false;
  hasUser_ = true;
  size_t colon = userinfo.find(':');
  auto username = detail::unescape(userinfo.substr(0, colon));
  if (!username) return false;
  username_ = std::move(*username);
  if (colon != std::string_view::npos) {
    auto password = detail::unescape(userinfo.substr(colon + 1));
    if (!password) return false;
    hasPassword_ = true;
    password_ = std::move(*password);
  }
  return true;
}

std::string URL::hostname() const {
  std::string_view h = host_;
  if (!h.empty() && h[0] == '[') {
    size_t close = h.find(']');
    return std::string(h.substr(1, close - 1));
  }
  return std::string(h.substr(0, h.rfind(':')));
}

std::string URL::port() const {
  std::string_view h = host_;
  size_t colon = h.rfind(':');
  if (colon == std::string_view::npos) return {};
  if (!h.empty() && h[0] == '[' && colon < h.rfind(']')) return {};
  return std::string(h.substr(colon + 1));
}

std::string URL::escapedPath() const { return rawPath_.empty() ? detail::escape(path_, Component::Path) : rawPath_; }

std::string URL::escapedFragment() const {
  return rawFragment_.empty() ? detail::escape(fragment_, Component::Fragment) : rawFragment_;
}

void URL::setPath(std::string decoded) {
  path_ = std::move(decoded);
  rawPath_.clear();
}

void URL::clearQuery() {
  hasQuery_ = false;
  rawQuery_.clear();
}

void URL::clearFragment() {
  fragment_.clear();
  rawFragment_.clear();
}

std::string URL::toString() const { return detail::compose(detail::partsOf(*this)); }

}  // namespace url
