#pragma once

// Recomposition of an address from its escaped components (RFC 3986 section
// 5.3). Internal to the URL library: toString and resolve share it.

#include <string>

namespace url {
class URL;
}

namespace url::detail {

struct Parts {
  std::string scheme;
  bool hasAuthority = false;
  std::string authority;  // escaped user information and host
  std::string path;       // escaped path, or the opaque part
  bool hasQuery = false;
  std::string query;
  std::string fragment;  // escaped; not written when empty
};

Parts partsOf(const URL& u);
std::string compose(const Parts& p);

}  // namespace url::detail
