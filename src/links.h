#pragma once

// Links among a launch's arguments: deep links in the "ostrel-vane" scheme,
// which name a page of the web application, and sign-in callback links in the
// application identifier's scheme; and the page each gives.

#include <string>
#include <string_view>
#include <vector>

namespace ov {

// Unicode lower-casing of UTF-8 text, as far as a prefix test of ASCII schemes
// needs it: ASCII letters fold, and so does the Kelvin sign (U+212A), whose
// lower case is the ASCII "k", and the dotted capital I (U+0130), whose simple
// lower case is "i"; every other character stays as it is.
std::string lowerForSchemes(std::string_view text);

// The arguments whose lower-case form begins with "ostrel-vane:" or with the
// application identifier and ":", in order and unchanged.
std::vector<std::string> linksIn(const std::vector<std::string>& args);

struct foundPage {
  std::string path;  // "" when none
  bool found = false;
  bool operator==(const foundPage&) const = default;
};

// "/" and what follows "ostrel-vane:" without its leading slashes and
// backslashes, taken as text, so the path never begins "//" or "/\"; not
// found when the link is no parsable deep link.
foundPage deepLinkPath(std::string_view link);

// A link in the identifier's scheme whose path is exactly "/callback", or
// whose host is exactly "callback" with an empty path or "/".
bool isCallback(std::string_view link);

// "/callback" and the link's raw query, if it has one.
std::string callbackPath(std::string_view link);

// The first callback link's page, else the first deep link's.
foundPage firstPage(const std::vector<std::string>& links);

}  // namespace ov
