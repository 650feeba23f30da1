#pragma once

// The one application object of the process: the loaded core, the bundle's
// paths and identity, the user's folders, the start page and application
// origin, the bridge token and web-view key, the preload script, the
// preferences, and the shared state of windows, downloads and launches.
//
// Built once by newShell on the first thread, then shared by the second start
// phase, the core's callbacks and every task; never torn down. Operations by
// concern: shell.cpp (construction, second start phase, quit, reopen),
// shell_windows.cpp (application windows), bridge.cpp (page bridge),
// commands.cpp (page commands), webview_events.cpp (web-view events).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coreext.h"
#include "electrobun/core.h"
#include "electrobun/paths.h"
#include "json/json.h"
#include "minicall.h"
#include "notices.h"
#include "prefs.h"
#include "sync_windows.h"
#include "timer.h"
#include "tray_menu.h"
#include "window.h"
#include "window_state.h"
#include "winnotify/notifier.h"

namespace ov {

using Args = std::vector<std::string>;

// A page command's outcome: a JSON value for "result" (none: null), or an error.
struct commandResult {
  std::optional<json::Value> result;
  std::optional<Error> error;
};

// The one record into which every page command's arguments are decoded.
struct commandArgs {
  std::string Title;
  std::string Subtitle;
  std::string Body;
  std::string Target;
  bool Sound = false;
  std::int64_t Count = 0;
  std::optional<std::int64_t> ID;
  std::string URL;
  std::vector<std::string> Origins;
  json::Raw Labels;
  prefsChange Change;
  std::string Step;
  json::Raw State;
  json::Raw Action;
  json::Raw Signal;
};
const json::Fields<commandArgs>& commandArgsFields();

// True when some argument is exactly "--autostart".
bool autostarted(const Args& args);

class shell;
Result<std::shared_ptr<shell>> newShell(electrobun::Core core, electrobun::BundlePaths bundle,
                                        electrobun::AppInfo app, electrobun::Paths paths,
                                        std::string startPage);

class shell : public std::enable_shared_from_this<shell>, public miniHost<std::shared_ptr<appWindow>> {
 public:
  // Written only by newShell, before the shell is shared; never changed.
  electrobun::Core core;
  std::optional<coreExt> ext;  // absent when binding the optional functions failed
  electrobun::BundlePaths bundle;
  electrobun::AppInfo app;
  electrobun::Paths paths;
  std::string exe;        // the executable path that registrations name
  std::string startPage;
  std::string origin;     // the application origin
  std::string token;      // the bridge token; never written anywhere
  std::string webviewKey; // every web view's secret key; never written anywhere
  std::string preload;    // the preload script with its settings filled in
  std::unique_ptr<ov::prefs> prefs;

  // The placement saves' clock; tests drive their own.
  timerService* timers = &systemTimers();
  // Handed to the notification popups when they start; tests watch their
  // calls to the notification area through it.
  winnotify::Seam noticeSeam;

  // ---- Second start phase, quit and reopen (shell.cpp).
  void start(Args args);
  void quit();
  void showMain();
  // A launch: queued until the main window exists, then acted on.
  void handleArgs(const Args& args);

  // ---- Application windows (shell_windows.cpp).
  Result<std::shared_ptr<appWindow>> openWindow(const std::string& url, bool show, bool main);
  void closeRequested(const std::shared_ptr<appWindow>& w);
  void closed(const std::shared_ptr<appWindow>& w);
  void changed(const std::shared_ptr<appWindow>& w);
  json::Value windowState(const std::shared_ptr<appWindow>& w);
  Status titleBarDoubleClick(const std::shared_ptr<appWindow>& w);

  // ---- Page bridge (bridge.cpp).
  Result<std::string> loadPreload();
  void hostBridge(std::uint32_t view, const std::string& message);
  [[noreturn]] void drainHostMessages();
  std::shared_ptr<appWindow> windowForView(std::uint32_t view);
  void onHostMessage(const std::shared_ptr<appWindow>& w, const std::string& message);
  void send(const std::shared_ptr<appWindow>& w, const json::Value& value);
  void emit(const std::shared_ptr<appWindow>& w, std::string_view event, json::Value payload) override;

  // ---- Page commands (commands.cpp).
  commandResult command(const std::shared_ptr<appWindow>& w, const std::string& name, const json::Raw& args);
  void zoom(const std::shared_ptr<appWindow>& w, std::string_view step);
  void downloaded(const std::shared_ptr<appWindow>& w, const std::string& detail, bool success);
  void prefsChanged(const desktopPrefs& p);

  // ---- Web-view events, navigation rules and outside links (webview_events.cpp).
  void onWebviewEvent(const std::shared_ptr<appWindow>& w, const std::string& name, const std::string& detail);
  Status applyNavigationRules(const std::shared_ptr<appWindow>& w, const std::vector<std::string>& origins);
  void setExternalOrigins(const std::vector<std::string>& urls);
  void openURL(const std::string& url);
  // The one road to the system's handler (browser, mail, telephone): an
  // address that is not safeForSystemHandler is refused (false).
  bool openOutside(const std::string& url);

  // ---- Launches and links (shell_links.cpp; handleArgs above lives there too).
  // The links of one launch: a callback goes to the main window's page, else
  // the first page opens.
  void openLinks(const std::vector<std::string>& links);
  // Tells the main window's page to go to the path and brings the window to
  // the front, or opens the main window on it.
  void openPage(const std::string& pagePath);
  // A clicked notification's target, when it is a page path of the application.
  void openNotice(const std::string& target);
  // Queues the launch while the main window does not exist yet (true), to be
  // replayed in arrival order once it does.
  bool queueWhileStarting(const Args& args);

  // ---- Main window placement, tray, notifications (shell_placement.cpp,
  // shell_tray.cpp, shell_notices.cpp).
  // The saved placement, positioned against the displays' work areas; nothing
  // when the file is missing, damaged or too small.
  std::optional<ov::savedState> savedState();
  // Writes the main window's placement; silent on every failure.
  void saveState(const std::shared_ptr<appWindow>& w);
  // Creates the tray once, during the second start phase.
  void createTray();
  // The tray picture for the taskbar theme; "" when the bundle has none.
  std::string trayIcon(bool lightTaskbar);
  // Hands the tray its menu and title again (no tray: nothing).
  void syncTray();
  // "set_tray_labels": labels that do not decode change nothing.
  void setTrayLabels(const json::Raw& raw);
  // The tray-item handler: acts on a task of its own.
  void onMenu(std::uint32_t tray, const std::string& action);
  // "notify": through the popups, or the core's notification when they cannot
  // start.
  Status notify(const std::string& title, const std::string& subtitle, const std::string& body,
                const std::string& target, bool sound);

  // ---- Reads of the shared state, for the other parts of the shell.
  std::shared_ptr<appWindow> mainWindow() override;
  std::shared_ptr<appWindow> focusedWindow();
  std::vector<std::shared_ptr<appWindow>> allWindows();

  // ---- Mini call window (shell_minicall.cpp).
  using miniWindow = std::shared_ptr<appWindow>;
  Status setCallMini(const json::Raw& state);
  bool mainInFront() override;
  void mainLeft();
  void mainBack();
  void showMini();
  void hideMini();
  void closeMini();
  bool isMini(const miniWindow& w);
  void sendRaw(const miniWindow& w, std::string_view event, const json::Raw& payload) override;
  void sendRawMain(std::string_view event, const json::Raw& payload) override;
  Result<miniWindow> openMini() override;
  void onMiniEvent(const miniWindow& w, const std::string& name, const std::string& detail);
  electrobun::Rect miniFrame();
  std::optional<electrobun::Rect> savedMiniFrame();
  void miniMoved(std::uint32_t id);
  std::string miniFile();
  // The six call_mini_* commands; none for any other name.
  std::optional<commandResult> miniCommand(const miniWindow& w, const std::string& name, const commandArgs& a);
  // The mini call state; its timers run on the shell's clock.
  class clockOf final : public timerService {
   public:
    explicit clockOf(timerService* const& service) : service_(service) {}
    ticket schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
      return service_->schedule(delay, std::move(fn));
    }
    void cancel(ticket t) override { service_->cancel(t); }

   private:
    timerService* const& service_;
  };
  clockOf miniClock{timers};
  miniCall<miniWindow> mini{*this, miniClock};
  // The pop-up's native window, for the mini call state.
  void showMiniWindow(const miniWindow& w) override;
  void hideMiniWindow(const miniWindow& w) override;
  void closeMiniWindow(const miniWindow& w) override;
  void saveMiniPlacement(std::uint32_t window) override;

  // Use newShell.
  explicit shell(electrobun::Core loaded) : core(std::move(loaded)) {}

 private:
  friend Result<std::shared_ptr<shell>> newShell(electrobun::Core, electrobun::BundlePaths, electrobun::AppInfo,
                                                 electrobun::Paths, std::string);
  // Sets the core's process-wide handlers to this shell's operations.
  void takeOverProcessHandlers();
  // Starts fn on a task of its own, holding the shell alive while it runs.
  void later(std::function<void()> fn);
  // The same for an event of w, after the tasks of w's earlier events.
  void inOrder(const std::shared_ptr<appWindow>& w, std::function<void()> fn);

  // ---- The one main window (shell.cpp).
  // A caller's wish for the main window: to the front, told to go to page
  // ("" for none); opened on url when there is none.
  struct mainWish {
    std::string url;
    std::string page;
  };
  // The main window to the front as the wish says, or opened on its url; left
  // for the caller that holds the slot when one is opening or closing.
  void toMain(const mainWish& wish);
  // Opens the main window on url for the caller that took the slot, makes it
  // the main one, and acts on the wishes left meanwhile.
  Result<std::shared_ptr<appWindow>> openMain(const std::string& url, bool show);
  // Restored, shown and activated.
  void bringToFront(const std::shared_ptr<appWindow>& w);

  slimMutex mu_;  // guards every field below
  bool ready_ = false;
  std::vector<Args> pending_;  // launches that came before the main window, oldest first
  std::map<std::uint32_t, std::shared_ptr<appWindow>> windows_;
  std::shared_ptr<appWindow> main_;  // set only while mainSlot_ is open
  // At most one main window at a time: while one is being opened, or the old
  // one's close is being handled, no other caller opens one; it leaves its
  // wish for the caller at work.
  enum class slot { none, opening, open, closing };
  slot mainSlot_ = slot::none;
  std::vector<mainWish> wishes_;  // oldest first
  std::shared_ptr<appWindow> focused_;
  bool quitting_ = false;
  std::vector<std::string> downloads_;  // a download's id is its index
  std::vector<std::string> external_;   // external origins declared by pages
  std::uint32_t trayID_ = 0;

  // ---- Placement, tray and notifications.
  void onMenuTask(std::uint32_t tray, const std::string& action);
  void trayThemeHandler(bool light);
  // Starts the popups (the first notification's road) and gives their Show.
  Result<noticeRoads::show> windowsNotifier();
  trayLabels labels_;  // under mu_
  // The roads of notifications: the popups, the core's own call, and the
  // diagnostic when the popups cannot start.
  noticeRoads noticeRoadsOfShell();
  // Starts the popups at the first notification, once a run, and routes
  // every notification; not under mu_, its once guards the popups.
  noticeRouter notices_{noticeRoadsOfShell()};
};

}  // namespace ov
