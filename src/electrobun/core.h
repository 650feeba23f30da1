#pragma once

// The loaded core library and every operation of it that the system uses.
//
// Call convention of every operation: text arguments become C copies with
// cString (in argument order, each with its label) before the core is touched;
// the core function is looked up by name and called through its eb_call_*
// trampoline on the caller's thread, with no lock around it; then the
// operation's failure rule is applied and the copies are released.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "electrobun/callbacks.h"
#include "electrobun/error.h"
#include "electrobun/paths.h"
#include "electrobun/tray.h"
#include "electrobun/webview.h"

namespace electrobun {

// Looks names up without making a std::string of them.
struct SymbolNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using SymbolTable = std::unordered_map<std::string, void*, SymbolNameHash, std::equal_to<>>;

class Core;
ov::Result<Core> loadCoreFrom(const BundlePaths& bundle);

// Made only by LoadCore (loadCoreFrom), with every required function
// resolved: there is no Core without a complete symbol table. Copies share
// the library and the table.
class Core {
 public:
  // The library handle that eb_dlopen returned. Never closed.
  void* lib() const { return lib_; }

  // The address of a core function; every name asked for is one of the
  // required names, so after LoadCore this always finds its entry.
  void* symbol(std::string_view name) const;

  // The last-error rule for commands: a non-empty last-error text right after
  // the call is the command's error.
  ov::Status ensureLastCallSucceeded() const;

  // The core's last-error text; empty when there is none.
  std::string LastError() const;
  // Runs the core's event loop on the calling thread (the process's first
  // thread) until it stops.
  ov::Status RunMainThread(const std::string& identifier, const std::string& name,
                           const std::string& channel) const;
  ov::Status StopEventLoop() const;
  ov::Status SetExitOnLastWindowClosed(bool value) const;

  // Process-wide handlers: callbacks.cpp. An empty function means "none"; for
  // the quit request "none" installs the default handler, which only stops the
  // event loop.
  ov::Status SetURLOpenHandler(URLOpenHandler handler) const;
  ov::Status SetAppReopenHandler(AppReopenHandler handler) const;
  ov::Status SetQuitRequestedHandler(QuitRequestedHandler handler) const;

  // Operations on windows, web views, tray, displays and the shell: core_window.cpp, core_webview.cpp, core_tray.cpp

  // Windows (core_window.cpp). A creating call's error comes with no id.
  ov::Result<std::uint32_t> CreateWindow(const WindowOptions& options) const;
  ov::Status SetWindowTitle(std::uint32_t window, const std::string& title) const;
  ov::Status MinimizeWindow(std::uint32_t window) const;
  ov::Status RestoreWindow(std::uint32_t window) const;
  ov::Status MaximizeWindow(std::uint32_t window) const;
  ov::Status UnmaximizeWindow(std::uint32_t window) const;
  ov::Status ActivateWindow(std::uint32_t window) const;
  ov::Status HideWindow(std::uint32_t window) const;
  ov::Status CloseWindow(std::uint32_t window) const;
  ov::Status SetWindowFullScreen(std::uint32_t window, bool on) const;
  ov::Status SetWindowAlwaysOnTop(std::uint32_t window, bool on) const;
  ov::Status SetWindowVisibleOnAllWorkspaces(std::uint32_t window, bool on) const;
  ov::Status ShowWindow(std::uint32_t window, bool flag) const;
  // Queries answer as the core does, with no failure test.
  bool IsWindowMinimized(std::uint32_t window) const;
  bool IsWindowMaximized(std::uint32_t window) const;
  bool IsWindowFullScreen(std::uint32_t window) const;
  bool IsWindowVisible(std::uint32_t window) const;
  ov::Result<Rect> GetWindowFrame(std::uint32_t window) const;

  // Web views (core_webview.cpp).
  ov::Status ConfigureWebviewRuntimeFromExecutableDir(const BundlePaths& bundle,
                                                      std::uint32_t value) const;
  ov::Result<std::uint32_t> CreateWebview(const WebviewOptions& options) const;
  ov::Status ReloadWebview(std::uint32_t webview) const;
  ov::Status SetWebviewNavigationRules(std::uint32_t webview, const std::string& rulesJSON) const;
  ov::Status ToggleWebviewDevtools(std::uint32_t webview) const;
  ov::Status SetWebviewPageZoom(std::uint32_t webview, double factor) const;
  double GetWebviewPageZoom(std::uint32_t webview) const;
  ov::Status EvaluateJavaScriptWithNoCompletion(std::uint32_t webview,
                                                const std::string& script) const;
  QueuedHostMessage PopNextQueuedHostMessageString() const;

  // Tray, displays, desktop actions and notifications (core_tray.cpp).
  ov::Result<std::uint32_t> CreateTray(const std::string& title, const std::string& image,
                                       bool flag, std::uint32_t width, std::uint32_t height,
                                       TrayItemHandler handler) const;
  ov::Status SetTrayTitle(std::uint32_t tray, const std::string& title) const;
  // An error comes with an all-zero Display.
  ov::Result<Display> GetPrimaryDisplay() const;
  // JSON null from the core gives an empty list.
  ov::Result<std::vector<Display>> GetAllDisplays() const;
  ov::Status ShowItemInFolder(const std::string& path) const;
  // The core's answer; false from the core is not an error.
  ov::Result<bool> OpenExternal(const std::string& url) const;
  ov::Status ShowNotification(const std::string& title, const std::string& body,
                              const std::string& subtitle, bool flag) const;

 private:
  friend ov::Result<Core> loadCoreFrom(const BundlePaths& bundle);
  Core(void* lib, std::shared_ptr<const SymbolTable> symbols) : lib_(lib), symbols_(std::move(symbols)) {}

  void* lib_;
  // Core function name -> address. Complete when LoadCore returns and never
  // changed afterwards, so copies of a Core share it and any thread reads it.
  std::shared_ptr<const SymbolTable> symbols_;
};

// The names of the required core functions, in the order LoadCore resolves
// them (the order decides which name a missing-symbol error reports).
extern const char* const kRequiredCoreFunctions[118];

// Opens ElectrobunCore.dll from the executable's folder, resolves every
// required function, sets exit-on-last-window-closed from build.json and
// installs the default quit handler. Called once, on the process's first thread.
ov::Result<Core> LoadCore();

// LoadCore for given bundle paths: the library is bundle.ExeDir joined with
// "ElectrobunCore.dll". LoadCore is this with the running executable's bundle.
ov::Result<Core> loadCoreFrom(const BundlePaths& bundle);

// An owned NUL-terminated C heap copy of a text; freed with the C runtime's
// free when it goes out of scope.
class CString {
 public:
  CString() = default;
  explicit CString(char* owned) : p_(owned) {}
  CString(CString&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  CString& operator=(CString&& other) noexcept;
  CString(const CString&) = delete;
  CString& operator=(const CString&) = delete;
  ~CString();

  const char* get() const { return p_; }

 private:
  char* p_ = nullptr;
};

// A C copy of value, or the error "<label> contains an interior null byte".
ov::Result<CString> cString(std::string_view value, std::string_view label);
// A text from a C string; NULL gives the empty text. The pointer is not freed.
std::string cConstString(const char* s);
// The C boolean of a flag: 1 for true, 0 for false.
inline bool cbool(bool value) { return value ? 1 : 0; }

// True on the thread on which the process started (pinned at initialisation:
// the start-up sequence and the core's event loop run on it).
bool onPinnedMainThread();

}  // namespace electrobun
