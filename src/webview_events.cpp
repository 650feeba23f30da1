// Web-view events of application windows, the navigation rules of the
// external origins, and where an address from a page opens.
#include "resources.h"
#include "shell.h"
#include "webview_events.h"

namespace ov {

namespace {

struct willNavigate {
  std::string url;
  bool allowed = false;
};

const json::Fields<willNavigate>& willNavigateFields() {
  static const json::Fields<willNavigate> fields{{"url", &willNavigate::url}, {"allowed", &willNavigate::allowed}};
  return fields;
}

struct urlOnly {
  std::string url;
};

const json::Fields<urlOnly>& urlOnlyFields() {
  static const json::Fields<urlOnly> fields{{"url", &urlOnly::url}};
  return fields;
}

bool startsWithLower(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string eventURL(std::string_view detail) {
  if (detail.empty() || detail.front() != '{') return std::string(detail);
  urlOnly u;
  if (json::decode(detail, u, urlOnlyFields())) return "";
  return u.url;
}

std::string navigationRules(const std::vector<std::string>& origins) {
  std::vector<std::string> rules;
  rules.reserve(origins.size());
  for (const auto& o : origins) rules.push_back("^" + o + "/*");
  return json::encode(rules).text;
}

outsideRoad roadFor(std::string_view url, std::string_view appOrigin) {
  if (originOf(url) == appOrigin) return outsideRoad::appWindow;
  for (std::string_view scheme : {"https:", "http:", "mailto:", "tel:"}) {
    if (startsWithLower(url, scheme)) return outsideRoad::system;
  }
  return outsideRoad::nowhere;
}

void shell::onWebviewEvent(const std::shared_ptr<appWindow>& w, const std::string& name, const std::string& detail) {
  if (name == "did-navigate" || name == "did-commit-navigation") {
    w->navigated();
    if (std::string u = eventURL(detail); !u.empty()) w->setURL(std::move(u));
    return;
  }
  if (name == "will-navigate") {
    willNavigate refused;
    if (json::decode(detail, refused, willNavigateFields())) return;
    if (refused.allowed || originOf(refused.url).empty()) return;
    later([this, url = refused.url] { (void)core.OpenExternal(url); });
    return;
  }
  if (name == "new-window-open") {
    later([this, u = eventURL(detail)] { openURL(u); });
    return;
  }
  if (name == "download-completed" || name == "download-failed") {
    const bool success = name == "download-completed";
    later([this, w, detail, success] { downloaded(w, detail, success); });
  }
}

Status shell::applyNavigationRules(const std::shared_ptr<appWindow>& w, const std::vector<std::string>& origins) {
  return core.SetWebviewNavigationRules(w->view, navigationRules(origins));
}

void shell::setExternalOrigins(const std::vector<std::string>& urls) {
  std::vector<std::string> list;
  for (const auto& u : urls) {
    std::string o = originOf(u);
    if (o.empty() || o == origin) continue;
    list.push_back(std::move(o));
  }
  std::vector<std::shared_ptr<appWindow>> snapshot;
  {
    std::lock_guard lock(mu_);
    external_ = list;
    for (const auto& [id, w] : windows_) snapshot.push_back(w);
  }
  for (const auto& w : snapshot) (void)applyNavigationRules(w, list);
}

void shell::openURL(const std::string& url) {
  switch (roadFor(url, origin)) {
    case outsideRoad::appWindow:
      (void)openWindow(url, true, false);
      return;
    case outsideRoad::system:
      (void)core.OpenExternal(url);
      return;
    case outsideRoad::nowhere:
      return;
  }
}

}  // namespace ov
