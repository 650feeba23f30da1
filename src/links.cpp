/*
 * Picks out the launch arguments that are links and turns them into a page path. linksIn keeps
 * arguments whose folded form starts with the deep-link prefix or the identifier's scheme.
 * firstPage then checks the callback links first, which isCallback accepts after url::URL::parse
 * and a case-blind scheme test. Only after that does it look at deep links, whose text after the
 * prefix becomes the path.
 */
#include "links.h"

#include <algorithm>
#include <cstdint>

#include "build_config.h"
#include "url/url.h"

namespace ov {
namespace {

constexpr std::string_view kDeepLinkPrefix = "ostrel-vane:";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Unequal lengths never match, and this keeps the index loop in range.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string lowerForSchemes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // substr stops at the end of the text, so a sequence cut short there fails the compare and its
    // byte is copied unchanged.
    if (c == 0xE2 && text.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else if (c == 0xC4 && text.substr(i, 2) == "\xC4\xB0") {
      out += 'i';
      i += 1;
    } else {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> linksIn(const std::vector<std::string>& args) {
  // The identifier is folded the same way, so both sides of the prefix test agree.
  const std::string identifierPrefix = lowerForSchemes(buildconfig::appIdentifier) + ":";
  std::vector<std::string> links;
  for (const std::string& arg : args) {
    std::string lower = lowerForSchemes(arg);
    // The argument is kept as it was given, not in folded form.
    if (lower.starts_with(kDeepLinkPrefix) || lower.starts_with(identifierPrefix)) links.push_back(arg);
  }
  return links;
}

foundPage deepLinkPath(std::string_view link) {
  if (link.size() < kDeepLinkPrefix.size() ||
      !equalsIgnoringCase(link.substr(0, kDeepLinkPrefix.size()), kDeepLinkPrefix) || !url::URL::parse(link))
    return {};
  std::string_view rest = link.substr(kDeepLinkPrefix.size());
  // Backslashes go too: a browser reads them as slashes, and a path "/\host"
  // would name another host.
  rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
  return {"/" + std::string(rest), true};
}

bool isCallback(std::string_view link) {
  auto u = url::URL::parse(link);
  if (!u || !equalsIgnoringCase(u->scheme(), buildconfig::appIdentifier)) return false;
  if (u->path() == "/callback") return true;
  return u->host() == "callback" && (u->path().empty() || u->path() == "/");
}

std::string callbackPath(std::string_view link) {
  std::string path = "/callback";
  auto u = url::URL::parse(link);
  // An unparsable link still gives plain "/callback".
  if (u && !u->rawQuery().empty()) path += "?" + u->rawQuery();
  return path;
}

foundPage firstPage(const std::vector<std::string>& links) {
  // A callback anywhere in the list wins over an earlier deep link.
  for (const std::string& link : links)
    if (isCallback(link)) return {callbackPath(link), true};
  for (const std::string& link : links)
    if (foundPage page = deepLinkPath(link); page.found) return page;
  return {};
}

}  // namespace ov
