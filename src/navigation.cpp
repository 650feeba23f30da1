#include "navigation.h"

#include "json/json.h"
#include "resources.h"
#include "url/url.h"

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
  if (doc.parseView(detail) || !doc.root().isObject()) return "";
  if (json::decode(doc.root(), d, willNavigateFields())) return "";
  if (d.allowed || originOf(d.url).empty()) return "";
  return d.url;
}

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
  if (!out) return Error(out.error->text);
  return std::move(out.text);
}

urlRoute routeForURL(std::string_view address, std::string_view appOrigin) {
  std::string origin = originOf(address);
  if (!origin.empty() && origin == appOrigin) return urlRoute::appWindow;
  auto u = url::URL::parse(address);
  if (!u) return urlRoute::nothing;
  const std::string& s = u->scheme();
  if (s == "https" || s == "http" || s == "mailto" || s == "tel") return urlRoute::outside;
  return urlRoute::nothing;
}

std::string eventURL(std::string_view detail) {
  if (detail.empty() || detail.front() != '{') return std::string(detail);
  urlDetail d;
  if (json::decode(detail, d, urlDetailFields())) return "";
  return d.url;
}

webviewEventStep readWebviewEvent(std::string_view name, std::string_view detail) {
  using kind = webviewEventStep::kind;
  if (name == kDidNavigate || name == kDidCommitNavigation) return {kind::navigated, eventURL(detail)};
  if (name == kWillNavigate) {
    std::string target = refusedWebAddress(detail);
    if (target.empty()) return {};
    return {kind::openOutside, std::move(target)};
  }
  if (name == kNewWindowOpen) return {kind::openURL, eventURL(detail)};
  if (name == kDownloadCompleted) return {kind::downloadCompleted, {}};
  if (name == kDownloadFailed) return {kind::downloadFailed, {}};
  return {};
}

}  // namespace ov
