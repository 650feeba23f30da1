// The tray icon: its creation with the picture for the taskbar theme, its
// menu and title, the page's texts for it, and what each menu entry does.
#include "app.h"
#include "shell.h"
#include "taskbar_windows.h"
#include "tray_windows.h"

namespace ov {

std::string shell::trayIcon(bool lightTaskbar) { return ov::trayIcon(lightTaskbar, bundle.ResourcesDir); }

void shell::createTray() {
  const std::string image = trayIcon(taskbarIsLight());
  const auto size = static_cast<std::uint32_t>(smallIconSize(systemSmallIconWidth()));
  std::string title;
  {
    std::lock_guard lock(mu_);
    title = labels_.Tooltip;
  }
  if (image.empty()) writeDiagnostic("the tray icon isn't in the bundle (" + bundle.ResourcesDir + ")");

  std::weak_ptr<shell> weak = weak_from_this();
  auto id = core.CreateTray(title, image, false, size, size, [weak](std::uint32_t tray, const std::string& action) {
    if (auto s = weak.lock()) s->onMenu(tray, action);
  });
  if (!id) {
    writeDiagnostic("no tray icon: " + id.error().text);
    return;
  }
  {
    std::lock_guard lock(mu_);
    trayID_ = *id;
  }
  // From now on a main window with keep-running on hides to the tray.
  prefs->setTray(true);
  syncTray();
  watchTaskbarTheme([weak](bool light) {
    if (auto s = weak.lock()) s->trayThemeHandler(light);
  });
}

void shell::trayThemeHandler(bool light) {
  std::uint32_t tray;
  {
    std::lock_guard lock(mu_);
    tray = trayID_;
  }
  const std::string icon = trayIcon(light);
  if (tray == 0 || icon.empty() || !ext) return;
  (void)ext->SetTrayImage(tray, icon);
}

void shell::syncTray() {
  std::uint32_t tray;
  trayLabels labels;
  {
    std::lock_guard lock(mu_);
    tray = trayID_;
    labels = labels_;
  }
  if (tray == 0) return;
  const desktopPrefs p = prefs->get();
  auto menu = trayMenuJSON(labels, p.LaunchAtLogin, p.CloseToTray);
  if (!menu) return;
  if (ext) ext->SetTrayMenu(tray, *menu);
  (void)core.SetTrayTitle(tray, labels.Tooltip);
}

void shell::setTrayLabels(const json::Raw& raw) {
  auto update = decodeTrayLabels(raw);
  if (!update) return;
  {
    std::lock_guard lock(mu_);
    mergeTrayLabels(labels_, *update);
  }
  syncTray();
}

void shell::onMenu(std::uint32_t tray, const std::string& action) {
  // Called on the core's thread: every action runs on a task of its own.
  later([this, tray, action] { onMenuTask(tray, action); });
}

void shell::onMenuTask(std::uint32_t tray, const std::string& action) {
  std::shared_ptr<appWindow> focused;
  std::uint32_t trayID;
  {
    std::lock_guard lock(mu_);
    focused = focused_;
    trayID = trayID_;
  }
  const trayStep step = readTrayAction(tray, action, focused != nullptr, trayID);
  switch (step.what) {
    case trayStep::kind::showMain:
      showMain();
      break;
    case trayStep::kind::quit:
      quit();
      break;
    case trayStep::kind::toggleLaunch:
    case trayStep::kind::toggleKeep: {
      // A failed login-item change is not reported: the refreshed menu shows
      // the state the store reports afterwards.
      prefsSetResult after = prefs->set(toggleChange(step.what, prefs->get()));
      prefsChanged(after.prefs);
      break;
    }
    case trayStep::kind::zoom:
      zoom(focused, step.zoomStep);
      break;
    case trayStep::kind::reload:
      (void)core.ReloadWebview(focused->view);
      break;
    case trayStep::kind::nothing:
      break;
  }
}

}  // namespace ov
