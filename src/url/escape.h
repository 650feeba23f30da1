#pragma once

// Percent-encoding rules of each URL component. Internal to the URL library.

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

enum class Component { Host, Path, Fragment, UserPassword };

bool isUnreserved(unsigned char c);
bool isSubDelim(unsigned char c);
int hexValue(unsigned char c);  // -1 when c is no hex digit

// Whether c must be written as %XX in the component. Follows the conventions of
// Go's net/url, whose output is our normal form.
bool shouldEscape(unsigned char c, Component component);
std::string escape(std::string_view decoded, Component component);

// Decodes every %XX; nullopt on a "%" not followed by two hex digits.
std::optional<std::string> unescape(std::string_view encoded);
// True when every "%" starts a well-formed escape.
bool validPercent(std::string_view encoded);

// Whether an encoded text may be written back as it came: only characters that
// the component allows unescaped, plus escapes.
bool validEncoded(std::string_view encoded, Component component);

}  // namespace url::detail
