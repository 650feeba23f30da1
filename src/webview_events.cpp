// Web-view events of application windows, the navigation rules of the
// external origins, and where an address from a page opens.
#include "navigation.h"
#include "shell.h"

namespace ov {

// Navigation is applied to the window at once; opening an address and the download results are
// deferred with later, each lambda owning the values it needs.
void shell::onWebviewEvent(const std::shared_ptr<appWindow>& w, const std::string& name, const std::string& detail) {
  webviewEventStep step = readWebviewEvent(name, detail);
  using kind = webviewEventStep::kind;
  switch (step.what) {
    case kind::navigated:
      w->navigated();
      if (!step.url.empty()) w->setURL(std::move(step.url));
      return;
    case kind::openOutside:
      later([this, url = std::move(step.url)] { (void)openOutside(url); });
      return;
    case kind::openURL:
      later([this, url = std::move(step.url)] { openURL(url); });
      return;
    case kind::downloadCompleted:
    case kind::downloadFailed:
      // The window, the raw detail and whether the download succeeded are captured, so one call
      // serves both outcomes.
      later([this, w, detail, success = step.what == kind::downloadCompleted] { downloaded(w, detail, success); });
      return;
    case kind::nothing:
      return;
  }
}

Status shell::applyNavigationRules(const std::shared_ptr<appWindow>& w, const std::vector<std::string>& origins) {
  auto rules = navigationRules(origins);
  if (!rules) return std::move(rules).error();
  return core.SetWebviewNavigationRules(w->view, *rules);
}

void shell::setExternalOrigins(const std::vector<std::string>& urls) {
  std::vector<std::string> list = externalOrigins(urls, origin);
  std::vector<std::shared_ptr<appWindow>> snapshot;
  {
    // The lock covers only the stored list and a copy of the windows; the rules are sent to the
    // core after it is released.
    std::lock_guard lock(mu_);
    external_ = list;
    for (const auto& [id, w] : windows_) snapshot.push_back(w);
  }
  // A window whose rules fail to apply is skipped; the others still get the new list.
  for (const auto& w : snapshot) (void)applyNavigationRules(w, list);
}

void shell::openURL(const std::string& url) {
  switch (routeForURL(url, origin)) {
    case urlRoute::appWindow:
      (void)openWindow(url, true, false);
      return;
    case urlRoute::outside:
      (void)openOutside(url);
      return;
    case urlRoute::nothing:
      return;
  }
}

bool shell::openOutside(const std::string& url) {
  // An address that safeForSystemHandler refuses never reaches the core, and false is returned.
  if (!safeForSystemHandler(url)) return false;
  // Whether the handler took the address is nobody's to hear.
  (void)core.OpenExternal(url);
  return true;
}

}  // namespace ov
