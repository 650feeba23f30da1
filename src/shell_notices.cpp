// Desktop notifications: the popups, started at the first one, show balloons
// whose clicks open their page; without them the core shows notifications
// that nobody can click.
#include "app.h"
#include "resources.h"
#include "shell.h"
#include "taskbar_windows.h"
#include "winnotify/notifier.h"

namespace ov {

Status shell::notify(const std::string& title, const std::string& subtitle, const std::string& body,
                     const std::string& target, bool sound) {
  return notices_.notify(title, subtitle, body, target, sound);
}

noticeRoads shell::noticeRoadsOfShell() {
  return noticeRoads{
      [this] { return windowsNotifier(); },
      [this](const std::string& title, const std::string& body, const std::string& subtitle, bool silent) {
        return core.ShowNotification(title, body, subtitle, silent);
      },
      [](std::string_view text) { writeDiagnostic(text); },
  };
}

Result<noticeRoads::show> shell::windowsNotifier() {
  const std::string small = trayIcon(taskbarIsLight());
  const std::string large = findResource(bundle.ResourcesDir, "views/assets/icon.ico");
  std::weak_ptr<shell> weak = weak_from_this();
  auto started = winnotify::New("Ostrel Vane", small, large, [weak](std::string target) {
    if (auto s = weak.lock()) s->openNotice(target);
  }, noticeSeam);
  if (!started) return std::move(started).error();
  winnotify::Notifier* n = *started;  // lives until the process ends
  return noticeRoads::show([n](std::string_view title, std::string_view body, bool sound, std::string_view target) {
    return n->Show(title, body, sound, target);
  });
}

}  // namespace ov
