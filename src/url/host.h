#pragma once

// The host of an authority (RFC 3986 section 3.2.2, with the zone identifiers of
// RFC 6874). Internal to the URL library.

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Checks a host with its optional ":port" and returns it percent-decoded, or
// nullopt when it breaks the grammar.
std::optional<std::string> parseHost(std::string_view host);

}  // namespace url::detail
