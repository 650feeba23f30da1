#include "shell.h"

#include <thread>

#include "app.h"
#include "desktop_windows.h"
#include "electrobun/os.h"
#include "links.h"
#include "random_windows.h"
#include "resources.h"
#include "tasks.h"

namespace ov {

namespace {

using namespace std::chrono_literals;

// The second start phase lets the core's event loop get going first.
constexpr auto kStartDelay = 150ms;

std::string hexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string decimalList(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ',';
    out += std::to_string(static_cast<unsigned>(b));
  }
  return out;
}

}  // namespace

bool autostarted(const Args& args) {
  for (const auto& a : args) {
    if (a == "--autostart") return true;
  }
  return false;
}

Result<std::shared_ptr<shell>> newShell(electrobun::Core core, electrobun::BundlePaths bundle,
                                        electrobun::AppInfo app, electrobun::Paths paths,
                                        std::string startPage) {
  auto exe = electrobun::os::executablePath();
  if (!exe) return std::move(exe).error();
  if (std::string appImage = electrobun::os::getEnv("APPIMAGE"); !appImage.empty()) *exe = appImage;

  auto tokenBytes = secureRandomBytes(32);
  if (!tokenBytes) return std::move(tokenBytes).error();
  auto keyBytes = secureRandomBytes(32);
  if (!keyBytes) return std::move(keyBytes).error();

  auto s = std::make_shared<shell>(std::move(core));
  s->bundle = std::move(bundle);
  s->app = std::move(app);
  s->paths = std::move(paths);
  s->exe = std::move(*exe);
  s->startPage = std::move(startPage);
  s->webviewKey = decimalList(*keyBytes);
  s->origin = originOf(s->startPage);
  s->token = hexOf(*tokenBytes);
  s->prefs = std::make_unique<ov::prefs>(s->paths.UserData + "\\desktop.json", s->exe);

  auto ext = loadCoreExt(s->bundle.ExeDir);
  if (ext) {
    s->ext = *ext;
  } else {
    writeDiagnostic("no tray menu: " + ext.error().text);
  }

  auto preload = s->loadPreload();
  if (!preload) return std::move(preload).error();
  s->preload = std::move(*preload);
  return s;
}

void shell::later(std::function<void()> fn) {
  // A task that cannot be had is dropped: every caller is a best-effort event.
  (void)startTask([self = shared_from_this(), fn = std::move(fn)] { fn(); });
}

void shell::inOrder(const std::shared_ptr<appWindow>& w, std::function<void()> fn) {
  (void)w->events.post([self = shared_from_this(), fn = std::move(fn)] { fn(); });
}

void shell::takeOverProcessHandlers() {
  std::weak_ptr<shell> weak = weak_from_this();
  (void)core.SetExitOnLastWindowClosed(false);
  (void)core.SetQuitRequestedHandler([weak] {
    if (auto s = weak.lock()) s->quit();
  });
  (void)core.SetAppReopenHandler([weak] {
    if (auto s = weak.lock()) s->showMain();
  });
  (void)core.SetURLOpenHandler([weak](const std::string& url) {
    // Queued here, not on the task, so that events of the start keep their order.
    if (auto s = weak.lock(); s && !s->queueWhileStarting({url})) s->later([s, url] { s->handleArgs({url}); });
  });
}

void shell::start(Args args) {
  std::this_thread::sleep_for(kStartDelay);

  if (auto configured = core.ConfigureWebviewRuntimeFromExecutableDir(bundle, 0); !configured) {
    writeDiagnostic("web view runtime: " + configured.error().text);
    (void)core.StopEventLoop();
    return;
  }

  {
    // Before the tray and the reopen handler: a show they ask for now waits
    // for the first main window instead of opening a second one.
    std::lock_guard lock(mu_);
    mainSlot_ = slot::opening;
  }
  takeOverProcessHandlers();

  registerSchemes(exe);
  registerAppIdentity(exe, bundle.ResourcesDir);

  // A long-lived poller gets a thread of its own rather than a pool worker.
  try {
    std::thread([self = shared_from_this()] { self->drainHostMessages(); }).detach();
  } catch (const std::system_error&) {
    // Without the poller, page messages still arrive through the host bridge.
  }

  createTray();

  std::string address = startPage;
  bool show = true;
  if (foundPage page = firstPage(linksIn(args)); page.found) {
    address = pageURL(origin, page.path);
  } else if (autostarted(args) && prefs->hidesOnClose()) {
    show = false;
  }

  auto opened = openMain(address, show);
  if (!opened) {
    writeDiagnostic(opened.error().text);
    (void)core.StopEventLoop();
    return;
  }

  std::vector<Args> queued;
  {
    std::lock_guard lock(mu_);
    ready_ = true;
    queued.swap(pending_);
  }
  for (const auto& launch : queued) handleArgs(launch);
}

void shell::quit() {
  std::shared_ptr<appWindow> mainWin;
  {
    std::lock_guard lock(mu_);
    quitting_ = true;
    mainWin = main_;
  }
  if (mainWin) saveState(mainWin);
  (void)core.StopEventLoop();
}

void shell::showMain() { toMain({startPage, ""}); }

void shell::toMain(const mainWish& wish) {
  std::shared_ptr<appWindow> mainWin;
  {
    std::lock_guard lock(mu_);
    if (mainSlot_ == slot::open && !main_->closedByCore) {
      mainWin = main_;
    } else if (mainSlot_ == slot::none) {
      mainSlot_ = slot::opening;
    } else {
      // Opening, or closing (also a close the core reported and that waits
      // behind the window's earlier events): the caller at work acts on it.
      wishes_.push_back(wish);
      return;
    }
  }
  if (!mainWin) {
    (void)openMain(wish.url, true);  // a failure: the next launch tries again
    return;
  }
  if (!wish.page.empty()) emit(mainWin, "ov:open", json::Value(wish.page));
  bringToFront(mainWin);
}

Result<std::shared_ptr<appWindow>> shell::openMain(const std::string& url, bool show) {
  Result<std::shared_ptr<appWindow>> opened = Error("the main window could not be opened");
  try {
    opened = openWindow(url, show, true);
  } catch (...) {
    // Failed like any open: the slot below is freed all the same.
  }
  std::vector<mainWish> wishes;
  bool made = false;
  {
    std::lock_guard lock(mu_);
    wishes.swap(wishes_);
    // The core's close may have come before this: its handling found no main
    // window to close, and none is made of it now.
    made = opened && !(*opened)->closedByCore;
    if (made) main_ = *opened;
    mainSlot_ = made ? slot::open : slot::none;
  }
  if (!opened) return opened;  // the wishes left meanwhile fail with it
  if (!made) return Error("the main window closed as it opened");
  const std::shared_ptr<appWindow>& w = *opened;
  mini.mainOpened();
  for (const auto& wish : wishes) {
    if (!wish.page.empty()) emit(w, "ov:open", json::Value(wish.page));
  }
  if (!wishes.empty()) bringToFront(w);
  return opened;
}

void shell::bringToFront(const std::shared_ptr<appWindow>& w) {
  if (core.IsWindowMinimized(w->id)) (void)core.RestoreWindow(w->id);
  (void)core.ShowWindow(w->id, true);
  (void)core.ActivateWindow(w->id);
}

std::shared_ptr<appWindow> shell::mainWindow() {
  std::lock_guard lock(mu_);
  return main_;
}

std::shared_ptr<appWindow> shell::focusedWindow() {
  std::lock_guard lock(mu_);
  return focused_;
}

std::vector<std::shared_ptr<appWindow>> shell::allWindows() {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<appWindow>> out;
  out.reserve(windows_.size());
  for (const auto& [id, w] : windows_) out.push_back(w);
  return out;
}

}  // namespace ov
