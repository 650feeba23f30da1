#include "url/compose.h"
#include "url/url.h"

namespace url {

namespace {

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view in) {
  std::string out;
  auto dropLastSegment = [&out] {
    size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../") {
      in.remove_prefix(3);
      dropLastSegment();
    } else if (in == "/..") {
      in = "/";
      dropLastSegment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      size_t end = in.find('/', 1);
      out += in.substr(0, end);
      in = end == std::string_view::npos ? std::string_view() : in.substr(end);
    }
  }
  return out;
}

// RFC 3986 section 5.2.3.
std::string merge(const detail::Parts& base, const std::string& refPath) {
  if (base.hasAuthority && base.path.empty()) return "/" + refPath;
  size_t slash = base.path.rfind('/');
  return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + refPath;
}

}  // namespace

// RFC 3986 section 5.2.2, on the escaped components; the result is read back
// from its composed text so that it has the same form as any parsed address.
URL URL::resolve(const URL& ref) const {
  detail::Parts b = detail::partsOf(*this);
  detail::Parts r = detail::partsOf(ref);
  detail::Parts t;
  if (!r.scheme.empty()) {
    t = r;
    t.path = removeDotSegments(r.path);
  } else {
    if (r.hasAuthority) {
      t.hasAuthority = true;
      t.authority = r.authority;
      t.path = removeDotSegments(r.path);
      t.hasQuery = r.hasQuery;
      t.query = r.query;
    } else {
      if (r.path.empty()) {
        t.path = b.path;
        t.hasQuery = r.hasQuery || b.hasQuery;
        t.query = r.hasQuery ? r.query : b.query;
      } else {
        t.path = removeDotSegments(r.path[0] == '/' ? r.path : merge(b, r.path));
        t.hasQuery = r.hasQuery;
        t.query = r.query;
      }
      t.hasAuthority = b.hasAuthority;
      t.authority = b.authority;
    }
    t.scheme = b.scheme;
  }
  t.fragment = r.fragment;
  // Every component came out of a parsed address, so the text parses; an
  // empty address stands in should that ever fail.
  return parse(detail::compose(t)).value_or(URL());
}

}  // namespace url
