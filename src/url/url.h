#pragma once

// Web addresses and relative references as RFC 3986 describes them.
//
//   auto base = url::URL::parse("https://app.example/docs/");
//   auto ref = url::URL::parse("../x?y=1#z");
//   if (base && ref) base->resolve(*ref).toString();  // "https://app.example/x?y=1#z"
//
// Parsing is strict where addresses are compared (control characters, malformed
// percent escapes outside the query, characters outside a host's grammar and
// non-digit ports are refused) and lenient elsewhere (any other byte in a path,
// query or fragment; the query, never decoded, may hold a lone "%").
// The scheme comes out in lower case, the path and fragment percent-decoded,
// the query raw. toString writes the normal form of Go's net/url: the host as
// written, the path and fragment in their original escaping when that is
// valid, otherwise escaped again.

#include <optional>
#include <string>
#include <string_view>

namespace url {

class URL {
 public:
  static std::optional<URL> parse(std::string_view text);

  // Reference resolution (RFC 3986 section 5.2) with this address as the base.
  URL resolve(const URL& ref) const;

  std::string toString() const;

  // Lower case; empty for a relative reference.
  const std::string& scheme() const { return scheme_; }
  bool isAbsolute() const { return !scheme_.empty(); }
  // What follows "scheme:" when it does not begin with "/" (mailto:x gives x); raw.
  const std::string& opaque() const { return opaque_; }

  // Whether an authority ("//...") was given, possibly empty.
  bool hasAuthority() const { return hasAuthority_; }
  // The authority without user information: host name or bracketed IP
  // literal, with ":port" when one was given. Percent-decoded.
  const std::string& host() const { return host_; }
  // The host without port and without IPv6 brackets.
  std::string hostname() const;
  // The digits after the host's colon; empty when there is no port.
  std::string port() const;

  bool hasUser() const { return hasUser_; }
  const std::string& username() const { return username_; }
  bool hasPassword() const { return hasPassword_; }
  const std::string& password() const { return password_; }

  // Percent-decoded.
  const std::string& path() const { return path_; }
  std::string escapedPath() const;

  // Whether a "?" was given, possibly with nothing after it.
  bool hasQuery() const { return hasQuery_; }
  // The text between the first "?" and the "#", undecoded.
  const std::string& rawQuery() const { return rawQuery_; }

  // Percent-decoded.
  const std::string& fragment() const { return fragment_; }
  std::string escapedFragment() const;

  void setPath(std::string decoded);
  void clearQuery();
  void clearFragment();

  bool operator==(const URL&) const = default;

 private:
  bool parseAuthority(std::string_view authority);

  std::string scheme_;
  std::string opaque_;
  bool hasAuthority_ = false;
  bool hasUser_ = false;
  std::string username_;
  bool hasPassword_ = false;
  std::string password_;
  std::string host_;
  std::string path_;
  std::string rawPath_;  // the path as written, kept when it differs from the default escaping
  bool hasQuery_ = false;
  std::string rawQuery_;
  std::string fragment_;
  std::string rawFragment_;  // as rawPath_, for the fragment
};

}  // namespace url
