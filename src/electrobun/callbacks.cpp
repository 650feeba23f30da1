#include "electrobun/callbacks.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "electrobun/core.h"
#include "electrobun/trampolines.h"

namespace electrobun {
namespace {

struct Registry {
  // Guards everything below. Held only to store a record or slot, or to copy
  // one handler out; never while a handler runs, so handlers may register.
  std::shared_mutex mu;
  std::unordered_map<std::uint32_t, WindowCallbacks> windows;
  std::unordered_map<std::uint32_t, WebviewCallbacks> webviews;
  TrayItemHandler trayItem;
  GlobalShortcutHandler globalShortcut;
  URLOpenHandler urlOpen;
  AppReopenHandler appReopen;
  QuitRequestedHandler quitRequested;
};

// Never destroyed: the core may still raise callbacks on its threads while the
// process exits.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

template <class Handler>
void storeSlot(Handler Registry::*slot, Handler handler) {
  Registry& r = registry();
  Handler old;
  {
    std::unique_lock lock(r.mu);
    old = std::exchange(r.*slot, std::move(handler));
  }
  // The replaced handler is destroyed outside the lock: its captures may
  // run arbitrary code when they go.
}

template <class Handler>
Handler slotHandler(Handler Registry::*slot) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  return r.*slot;
}

// An id without a record counts as a record whose handlers are all empty.
template <class Record, class Handler>
Handler recordHandler(std::unordered_map<std::uint32_t, Record> Registry::*table, std::uint32_t id,
                      Handler Record::*member) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  const auto& records = r.*table;
  auto it = records.find(id);
  if (it == records.end()) return {};
  return it->second.*member;
}

template <class Handler>
Handler windowHandler(std::uint32_t window, Handler WindowCallbacks::*member) {
  return recordHandler(&Registry::windows, window, member);
}

template <class Handler>
Handler webviewHandler(std::uint32_t webview, Handler WebviewCallbacks::*member) {
  return recordHandler(&Registry::webviews, webview, member);
}

template <class Record>
void storeRecord(std::unordered_map<std::uint32_t, Record> Registry::*table, std::uint32_t id,
                 Record record) {
  Registry& r = registry();
  {
    std::unique_lock lock(r.mu);
    std::swap((r.*table)[id], record);
  }
  // `record` now holds the replaced handlers; they go outside the lock.
}

// Only stops the event loop; there is nobody to tell about a failure.
QuitRequestedHandler defaultQuitHandler(const Core& core) {
  return [core] { (void)core.StopEventLoop(); };
}

void dispatchPostMessage(std::uint32_t webview, const char* message,
                         WebviewPostMessageHandler WebviewCallbacks::*member) {
  if (auto handler = webviewHandler(webview, member)) handler(webview, cConstString(message));
}

}  // namespace

void registerWindowCallbacks(std::uint32_t window, const WindowCallbacks& callbacks) {
  const auto& c = callbacks;
  if (!c.Close && !c.ShouldClose && !c.Move && !c.Resize && !c.Focus && !c.Blur && !c.Key) {
    return;
  }
  storeRecord(&Registry::windows, window, callbacks);
}

void registerWebviewCallbacks(std::uint32_t webview, const WebviewCallbacks& callbacks) {
  const auto& c = callbacks;
  // BunBridge alone does not make a record: no dispatcher reads it.
  if (!c.DecideNavigation && !c.Event && !c.EventBridge && !c.HostBridge && !c.InternalBridge) {
    return;
  }
  storeRecord(&Registry::webviews, webview, callbacks);
}

void setStatusItemHandler(TrayItemHandler handler) {
  storeSlot(&Registry::trayItem, std::move(handler));
}

void setURLOpenHandler(URLOpenHandler handler) {
  storeSlot(&Registry::urlOpen, std::move(handler));
}

void setAppReopenHandler(AppReopenHandler handler) {
  storeSlot(&Registry::appReopen, std::move(handler));
}

void setQuitRequestedHandler(QuitRequestedHandler handler) {
  storeSlot(&Registry::quitRequested, std::move(handler));
}

std::uint32_t AllowAllNavigation(std::uint32_t, const std::string&) { return 1; }

void NoopWebviewPostMessage(std::uint32_t, const std::string&) {}

// The slot is filled before the core is called, and stays filled when the core
// reports a failure.
ov::Status Core::SetURLOpenHandler(URLOpenHandler handler) const {
  const bool present = static_cast<bool>(handler);
  setURLOpenHandler(std::move(handler));
  eb_call_set_url_open_handler(symbol("setURLOpenHandler"), cbool(present));
  return ensureLastCallSucceeded();
}

ov::Status Core::SetAppReopenHandler(AppReopenHandler handler) const {
  const bool present = static_cast<bool>(handler);
  setAppReopenHandler(std::move(handler));
  eb_call_set_app_reopen_handler(symbol("setAppReopenHandler"), cbool(present));
  return ensureLastCallSucceeded();
}

// Without a handler the default one goes in, so the core always gets the shim.
ov::Status Core::SetQuitRequestedHandler(QuitRequestedHandler handler) const {
  if (!handler) handler = defaultQuitHandler(*this);
  setQuitRequestedHandler(std::move(handler));
  eb_call_set_quit_requested_handler(symbol("setQuitRequestedHandler"), cbool(true));
  return ensureLastCallSucceeded();
}

}  // namespace electrobun

// The exported entry points. Each copies its one handler under the registry's
// shared lock, then calls it on the core's thread with the lock released.
// noexcept: an exception must not unwind through the core's frames.

using namespace electrobun;

void electrobunWindowCloseHandler(uint32_t window) noexcept {
  if (auto h = windowHandler(window, &WindowCallbacks::Close)) h(window);
}

void electrobunWindowShouldCloseHandler(uint32_t window) noexcept {
  if (auto h = windowHandler(window, &WindowCallbacks::ShouldClose)) h(window);
}

void electrobunWindowMoveHandler(uint32_t window, double x, double y) noexcept {
  if (auto h = windowHandler(window, &WindowCallbacks::Move)) h(window, x, y);
}

void electrobunWindowResizeHandler(uint32_t window, double x, double y, double width,
                                   double height) noexcept {
  if (auto h = windowHandler(window, &WindowCallbacks::Resize)) h(window, x, y, width, height);
}

void electrobunWindowFocusHandler(uint32_t window) noexcept {
  if (auto h = windowHandler(window, &WindowCallbacks::Focus)) h(window);
}

void electrobunWindowBlurHandler(uint32_t window) noexcept {
  if (auto h = windowHandler(window, &WindowCallbacks::Blur)) h(window);
}

void electrobunWindowKeyHandler(uint32_t window, uint32_t a, uint32_t b, uint32_t c,
                                uint32_t d) noexcept {
  if (auto h = windowHandler(window, &WindowCallbacks::Key)) h(window, a, b, c, d);
}

uint32_t electrobunDecideNavigationHandler(uint32_t webview, const char* url) noexcept {
  auto h = webviewHandler(webview, &WebviewCallbacks::DecideNavigation);
  if (!h) return 1;
  return h(webview, cConstString(url));
}

void electrobunWebviewEventHandler(uint32_t webview, const char* name,
                                   const char* detail) noexcept {
  if (auto h = webviewHandler(webview, &WebviewCallbacks::Event)) {
    h(webview, cConstString(name), cConstString(detail));
  }
}

void electrobunWebviewEventBridgeHandler(uint32_t webview, const char* message) noexcept {
  dispatchPostMessage(webview, message, &WebviewCallbacks::EventBridge);
}

void electrobunWebviewHostBridgeHandler(uint32_t webview, const char* message) noexcept {
  dispatchPostMessage(webview, message, &WebviewCallbacks::HostBridge);
}

void electrobunWebviewInternalBridgeHandler(uint32_t webview, const char* message) noexcept {
  dispatchPostMessage(webview, message, &WebviewCallbacks::InternalBridge);
}

void electrobunStatusItemHandler(uint32_t tray, const char* action) noexcept {
  if (auto h = slotHandler(&Registry::trayItem)) h(tray, cConstString(action));
}

void electrobunGlobalShortcutHandler(const char* value) noexcept {
  if (auto h = slotHandler(&Registry::globalShortcut)) h(cConstString(value));
}

void electrobunURLOpenHandler(const char* url) noexcept {
  if (auto h = slotHandler(&Registry::urlOpen)) h(cConstString(url));
}

void electrobunAppReopenHandler(void) noexcept {
  if (auto h = slotHandler(&Registry::appReopen)) h();
}

void electrobunQuitRequestedHandler(void) noexcept {
  if (auto h = slotHandler(&Registry::quitRequested)) h();
}
