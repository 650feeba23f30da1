// Launches and links: what a launch does with the running shell (open a page,
// pass a sign-in callback to the page, nothing for a start by the login item,
// or bring the main window to the front), and the page of a clicked
// notification.
#include "links.h"
#include "notices.h"
#include "resources.h"
#include "shell.h"

namespace ov {

bool shell::queueWhileStarting(const Args& args) {
  std::lock_guard lock(mu_);
  if (ready_) return false;
  pending_.push_back(args);
  return true;
}

void shell::handleArgs(const Args& args) {
  // Tested and queued in one hold of the lock: the second start phase sets
  // ready and takes the queue in one hold too, so no launch is missed.
  if (queueWhileStarting(args)) return;
  if (auto links = linksIn(args); !links.empty()) {
    openLinks(links);
    return;
  }
  // A start by the login item wants no window in front.
  if (autostarted(args)) return;
  showMain();
}

void shell::openLinks(const std::vector<std::string>& links) {
  std::shared_ptr<appWindow> mainWin = mainWindow();
  if (mainWin) {
    for (const auto& link : links) {
      if (!isCallback(link)) continue;
      // The page finishes the sign-in itself; it is not navigated.
      emit(mainWin, "ov:auth", json::Value(link));
      showMain();
      return;
    }
  }
  openPage(firstPage(links).path);
}

void shell::openPage(const std::string& pagePath) {
  // No page opens the origin itself, not the start page.
  toMain({pageURL(origin, pagePath), pagePath});
}

void shell::openNotice(const std::string& target) { openPage(appPath(target)); }

}  // namespace ov
