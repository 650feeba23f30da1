/*
 * Turns a parsed URL into escaped parts and writes those parts back as text, adding a prefix where
 * the path alone would read back wrong.
 */
#include "url/compose.h"

#include "url/escape.h"
#include "url/url.h"

namespace url::detail {

Parts partsOf(const URL& u) {
  Parts p;
  p.scheme = u.scheme();
  p.hasAuthority = u.hasAuthority();
  if (u.hasUser()) {
    p.authority = escape(u.username(), Component::UserPassword);
    if (u.hasPassword()) p.authority += ":" + escape(u.password(), Component::UserPassword);
    p.authority += '@';
  }
  p.authority += escape(u.host(), Component::Host);
  p.path = u.opaque().empty() ? u.escapedPath() : u.opaque();
  p.hasQuery = u.hasQuery();
  p.query = u.rawQuery();
  p.fragment = u.escapedFragment();
  return p;
}

std::string compose(const Parts& p) {
  std::string out;
  if (!p.scheme.empty()) out += p.scheme + ":";
  if (p.hasAuthority) {
    out += "//" + p.authority;
    // An authority "h" with the path "x" gives "//h/x", not "//hx".
    if (!p.path.empty() && p.path[0] != '/') out += '/';
  } else if (p.path.substr(0, 2) == "//") {
    // Would read back as an authority.
    out += "/.";
  }
  // This applies only when neither a scheme nor an authority was written: the path "a:b" becomes
  // "./a:b", because its first segment holds a colon.
  if (out.empty() && p.path.substr(0, p.path.find('/')).find(':') != std::string::npos) {
    // Would read back as a scheme.
    out += "./";
  }
  out += p.path;
  if (p.hasQuery) out += "?" + p.query;
  if (!p.fragment.empty()) out += "#" + p.fragment;
  return out;
}

}  // namespace url::detail
