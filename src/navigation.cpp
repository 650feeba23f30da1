/*
 * Decides where the addresses a page produces may go, and turns web-view event names and details
 * into steps for the shell. Origins come from originOf as a parsed, lower-cased scheme and host.
 * navigationRules, routeForURL and refusedWebAddress therefore compare the same normalized form.
 * readWebviewEvent dispatches on the exact event name, and acts on will-navigate only for a
 * navigation the core refused.
 */
#include "navigation.h"

#include <algorithm>
#include <array>

#include "json/json.h"
#include "links.h"
#include "resources.h"

namespace ov {
namespace {

struct urlDetail {
  std::string url;
};
const json::Fields<urlDetail>& urlDetailFields() {
  static const json::Fields<urlDetail> fields{{"url", &urlDetail::url}};
  return fields;
}

struct willNavigateDetail {
  std::string url;
  bool allowed = false;  // absent: refused
};
const json::Fields<willNavigateDetail>& willNavigateFields() {
  static const json::Fields<willNavigateDetail> fields{
      {"url", &willNavigateDetail::url},
      {"allowed", &willNavigateDetail::allowed},
  };
  return fields;
}

// The address of a navigation the core refused, when it is a web address
// that the system's handler may open; "" otherwise.
std::string refusedWebAddress(std::string_view detail) {
  willNavigateDetail d;
  json::Document doc;
  // The detail is parsed into a document first, so a detail that is not an object is rejected
  // before field decoding; any failure means nothing to open.
  if (doc.parseView(detail) || !doc.root().isObject()) return "";
  if (json::decode(doc.root(), d, willNavigateFields())) return "";
  // An allowed navigation already took place in the view, so only refused ones go outside.
  // originOf limits this to http and https with a host, so a refused mailto: or tel: is not
  // opened.
  if (d.allowed || originOf(d.url).empty() || !safeForSystemHandler(d.url)) return "";
  return d.url;
}

// Tested in this order, on the lower-case text of the address.
constexpr std::array<std::string_view, 4> kOutsideSchemes{"https:", "http:", "mailto:", "tel:"};

}  // namespace

std::vector<std::string> externalOrigins(const std::vector<std::string>& addresses, std::string_view appOrigin) {
  std::vector<std::string> origins;
  for (const auto& address : addresses) {
    std::string o = originOf(address);
    if (o.empty() || o == appOrigin) continue;
    origins.push_back(std::move(o));
  }
  return origins;
}

Result<std::string> navigationRules(const std::vector<std::string>& origins) {
  std::vector<std::string> rules;
  rules.reserve(origins.size());
  for (const auto& o : origins) rules.push_back("^" + o + "/*");
  json::Encoded out = json::encode(rules);
  // An encoding failure returns the encoder's error text rather than an empty array.
  if (!out) return Error(out.error->text);
  return std::move(out.text);
}

urlRoute routeForURL(std::string_view address, std::string_view appOrigin) {
  std::string origin = originOf(address);
  // The emptiness check keeps an address with no origin from matching an empty appOrigin.
  if (!origin.empty() && origin == appOrigin) return urlRoute::appWindow;
  const std::string lower = lowerForSchemes(address);
  for (std::string_view scheme : kOutsideSchemes) {
    // The first matching scheme decides; a match that fails the character test gives nothing,
    // without trying the later schemes.
    if (lower.starts_with(scheme)) return safeForSystemHandler(address) ? urlRoute::outside : urlRoute::nothing;
  }
  return urlRoute::nothing;
}

bool safeForSystemHandler(std::string_view address) {
  return std::none_of(address.begin(), address.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    // Bytes are compared as unsigned, so UTF-8 bytes above 0x7F pass instead of reading as
    // negative values below 0x20.
    return b < 0x20 || b == 0x7F || b == '"';
  });
}

std::string eventURL(std::string_view detail) {
  // A detail that does not start with '{', including an empty one, is taken as the address itself.
  if (detail.empty() || detail.front() != '{') return std::string(detail);
  urlDetail d;
  // A JSON detail that fails to decode gives an empty string; one without a url member leaves
  // d.url empty.
  if (json::decode(detail, d, urlDetailFields())) return "";
  return d.url;
}

webviewEventStep readWebviewEvent(std::string_view name, std::string_view detail) {
  using kind = webviewEventStep::kind;
  if (name == kDidNavigate || name == kDidCommitNavigation) return {kind::navigated, eventURL(detail)};
  if (name == kWillNavigate) {
    std::string target = refusedWebAddress(detail);
    // An empty target (allowed, not a web address, or unsafe) yields the default nothing step.
    if (target.empty()) return {};
    return {kind::openOutside, std::move(target)};
  }
  if (name == kNewWindowOpen) return {kind::openURL, eventURL(detail)};
  // The download steps carry no url; the shell uses the whole detail instead.
  if (name == kDownloadCompleted) return {kind::downloadCompleted, {}};
  if (name == kDownloadFailed) return {kind::downloadFailed, {}};
  return {};
}

}  // namespace ov
