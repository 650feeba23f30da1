// Application windows: creation with their options and handlers, focus and
// state, close requests (hiding to the tray) and the close bookkeeping.
#include "shell.h"

namespace ov {

namespace {

using namespace std::chrono_literals;

const electrobun::Rect kDefaultFrame{0, 0, 1280, 820};
// The placement is saved this long after the last of a series of moves and
// resizes.
constexpr auto kSaveDelay = 500ms;

}  // namespace

Result<std::shared_ptr<appWindow>> shell::openWindow(const std::string& url, bool show, bool main) {
  electrobun::Rect frame = kDefaultFrame;
  bool maximise = false;
  bool unpositioned = true;
  if (main) {
    if (auto saved = savedState()) {
      // A frame on no display keeps its size and is marked unpositioned: the
      // core places such a window itself, where it can be seen.
      frame = {saved->X, saved->Y, saved->Width, saved->Height};
      maximise = saved->Maximized;
      unpositioned = !saved->positioned;
    }
  }

  auto w = std::make_shared<appWindow>(main, url, show);
  std::weak_ptr<shell> weak = weak_from_this();
  // The handlers hold the record itself, so events that come before it is in
  // the table still reach it; they hold the shell weakly (it outlives them).
  auto withShell = [weak](auto fn) {
    return [weak, fn](auto&&...) {
      if (auto s = weak.lock()) fn(*s);
    };
  };

  auto options = electrobun::NewWindowOptions("Ostrel Vane", frame);
  options.TitleBarStyle = "hiddenInset";
  options.Flag2 = !show;
  options.Flag3 = show;
  options.Flag4 = unpositioned;
  // Each window's events are handled in the order the core raised them: the
  // mini call window's decisions follow the main window's focus, blur and
  // close as they happened.
  options.Callbacks.ShouldClose = withShell([w](shell& s) { s.inOrder(w, [&s, w] { s.closeRequested(w); }); });
  options.Callbacks.Close = withShell([w](shell& s) {
    // At once: a show asked for while the handling waits must not count on it.
    w->closedByCore = true;
    s.inOrder(w, [&s, w] { s.closed(w); });
  });
  options.Callbacks.Move = withShell([w](shell& s) { s.changed(w); });
  options.Callbacks.Resize = withShell([w](shell& s) { s.changed(w); });
  options.Callbacks.Focus = withShell([w](shell& s) {
    {
      std::lock_guard lock(s.mu_);
      s.focused_ = w;
    }
    w->setActive(true);
    json::Value state = s.windowState(w);
    s.inOrder(w, [&s, w, state] {
      s.emit(w, "ov:window", state);
      if (w->main) s.mainBack();
    });
  });
  options.Callbacks.Blur = withShell([w](shell& s) {
    w->setActive(false);
    json::Value state = s.windowState(w);
    s.inOrder(w, [&s, w, state] {
      s.emit(w, "ov:window", state);
      if (w->main) s.mainLeft();
    });
  });

  auto id = core.CreateWindow(options);
  if (!id) return std::move(id).error();
  w->id = *id;

  auto viewOptions = electrobun::NewWebviewOptions(*id, url, frame.Width, frame.Height);
  viewOptions.Partition = "persist:ostrel-vane";
  viewOptions.SecretKey = webviewKey;
  viewOptions.Preload = preload;
  viewOptions.ProtocolFlag1 = false;
  viewOptions.ProtocolFlag2 = false;
  viewOptions.Flag2 = false;
  viewOptions.Flag5 = true;
  viewOptions.Callbacks.DecideNavigation = electrobun::AllowAllNavigation;
  viewOptions.Callbacks.Event = [weak, w](std::uint32_t, const std::string& name, const std::string& detail) {
    if (auto s = weak.lock()) s->onWebviewEvent(w, name, detail);
  };
  viewOptions.Callbacks.EventBridge = electrobun::NoopWebviewPostMessage;
  viewOptions.Callbacks.HostBridge = [weak](std::uint32_t view, const std::string& message) {
    if (auto s = weak.lock()) s->hostBridge(view, message);
  };

  auto view = core.CreateWebview(viewOptions);
  if (!view) {
    (void)core.CloseWindow(*id);
    return std::move(view).error();
  }
  w->view = *view;

  std::vector<std::string> external;
  {
    std::lock_guard lock(mu_);
    windows_[*id] = w;
    external = external_;
  }
  (void)applyNavigationRules(w, external);

  if (maximise) (void)core.MaximizeWindow(*id);
  return w;
}

void shell::closeRequested(const std::shared_ptr<appWindow>& w) {
  bool quitting;
  {
    std::lock_guard lock(mu_);
    quitting = quitting_;
  }
  const bool hide = w->main && !quitting && prefs->hidesOnClose();
  if (hide) {
    if (core.IsWindowFullScreen(w->id)) (void)core.SetWindowFullScreen(w->id, false);
    (void)core.HideWindow(w->id);
    w->setActive(false);
    emit(w, "ov:window", windowState(w));
    mainLeft();
    return;
  }
  if (w->main) saveState(w);
  (void)core.CloseWindow(w->id);
}

void shell::closed(const std::shared_ptr<appWindow>& w) {
  const std::shared_ptr<appWindow> pop = mini.window();
  bool mainWent = false;
  {
    std::lock_guard lock(mu_);
    if (auto it = windows_.find(w->id); it != windows_.end() && it->second == w) windows_.erase(it);
    if (main_ == w) {
      // Closing until the pop-up has gone with it: a main window opened
      // before that would lose its show delay or call state to this close.
      main_.reset();
      mainSlot_ = slot::closing;
      mainWent = true;
    }
    if (focused_ == w) focused_.reset();
  }
  if (mainWent) {
    try {
      closeMini();
    } catch (...) {
      // The pop-up's failure must not leave the slot closing for good: no
      // main window could ever open again.
    }
    std::optional<mainWish> reopen;
    {
      std::lock_guard lock(mu_);
      mainSlot_ = slot::none;
      if (!wishes_.empty() && !quitting_) {
        // Shows asked for during the close: the first asker's window opens
        // now, the others' wishes are acted on once it is the main one.
        reopen = wishes_.front();
        wishes_.erase(wishes_.begin());
        mainSlot_ = slot::opening;
      } else {
        wishes_.clear();
      }
    }
    if (reopen && openMain(reopen->url, true)) return;
  }
  bool last;
  {
    std::lock_guard lock(mu_);
    // The mini call window does not keep the application running. A main
    // window being opened does; one whose close is being handled leaves the
    // decision to that handling.
    std::size_t left = windows_.size();
    if (auto it = pop ? windows_.find(pop->id) : windows_.end(); it != windows_.end() && it->second == pop) --left;
    last = left == 0 && mainSlot_ == slot::none && !quitting_;
  }
  if (last && !prefs->hidesOnClose()) quit();
}

void shell::changed(const std::shared_ptr<appWindow>& w) {
  json::Value state = windowState(w);
  const bool minimised = w->main && core.IsWindowMinimized(w->id);
  inOrder(w, [this, w, state, minimised] {
    emit(w, "ov:window", state);
    if (minimised) mainLeft();
  });
  if (!w->main) return;
  std::weak_ptr<shell> weak = weak_from_this();
  w->restartSave(*timers, kSaveDelay, [weak, w] {
    if (auto s = weak.lock()) s->later([s, w] { s->saveState(w); });
  });
}

json::Value shell::windowState(const std::shared_ptr<appWindow>& w) {
  const bool focused = w->isActive() && core.IsWindowVisible(w->id) && !core.IsWindowMinimized(w->id);
  const bool maximized = core.IsWindowMaximized(w->id);
  const bool fullscreen = core.IsWindowFullScreen(w->id);
  return json::Value::object({{"maximized", maximized}, {"fullscreen", fullscreen}, {"focused", focused}});
}

Status shell::titleBarDoubleClick(const std::shared_ptr<appWindow>& w) {
  if (core.IsWindowMaximized(w->id)) return core.UnmaximizeWindow(w->id);
  return core.MaximizeWindow(w->id);
}

}  // namespace ov
