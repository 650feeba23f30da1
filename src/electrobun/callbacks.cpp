#include "electrobun/callbacks.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "electrobun/core.h"
#include "electrobun/trampolines.h"

namespace electrobun {
namespace {

// Handlers are kept in immutable shared records, so that a dispatch copies
// one pointer under the lock and nothing else (no handler copy, no
// allocation), and a record replaced while a dispatch runs lives on until
// that dispatch lets it go.
template <class T>
using Shared = std::shared_ptr<const T>;

struct Registry {
  // Guards everything below. Held only to store a record or slot, or to copy
  // one pointer out; never while a handler runs, so handlers may register.
  std::shared_mutex mu;
  std::unordered_map<std::uint32_t, Shared<WindowCallbacks>> windows;
  std::unordered_map<std::uint32_t, Shared<WebviewCallbacks>> webviews;
  Shared<TrayItemHandler> trayItem;
  Shared<GlobalShortcutHandler> globalShortcut;
  Shared<URLOpenHandler> urlOpen;
  Shared<AppReopenHandler> appReopen;
  Shared<QuitRequestedHandler> quitRequested;
};

// Never destroyed: the core may still raise callbacks on its threads while the
// process exits.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

template <class Handler>
void storeSlot(Shared<Handler> Registry::*slot, Handler handler) {
  Shared<Handler> record;
  if (handler) record = std::make_shared<const Handler>(std::move(handler));
  Registry& r = registry();
  {
    std::unique_lock lock(r.mu);
    std::swap(r.*slot, record);
  }
  // `record` now holds the replaced handler; it goes outside the lock, as its
  // captures may run arbitrary code when they go.
}

template <class Handler>
Shared<Handler> slotHandler(Shared<Handler> Registry::*slot) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  return r.*slot;
}

// Null for an id without a record.
template <class Record>
Shared<Record> findRecord(std::unordered_map<std::uint32_t, Shared<Record>> Registry::*table, std::uint32_t id) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  const auto& records = r.*table;
  auto it = records.find(id);
  if (it == records.end()) return nullptr;
  return it->second;
}

Shared<WindowCallbacks> windowRecord(std::uint32_t window) { return findRecord(&Registry::windows, window); }

Shared<WebviewCallbacks> webviewRecord(std::uint32_t webview) { return findRecord(&Registry::webviews, webview); }

template <class Record>
void storeRecord(std::unordered_map<std::uint32_t, Shared<Record>> Registry::*table, std::uint32_t id,
                 const Record& callbacks) {
  Shared<Record> record = std::make_shared<const Record>(callbacks);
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
  auto record = webviewRecord(webview);
  if (record && (*record).*member) ((*record).*member)(webview, cConstString(message));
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

// The exported entry points. Each copies the pointer to its record or slot
// under the registry's shared lock, then calls the handler on the core's
// thread with the lock released.
// noexcept: an exception must not unwind through the core's frames.

using namespace electrobun;

void electrobunWindowCloseHandler(uint32_t window) noexcept {
  if (auto r = windowRecord(window); r && r->Close) r->Close(window);
}

void electrobunWindowShouldCloseHandler(uint32_t window) noexcept {
  if (auto r = windowRecord(window); r && r->ShouldClose) r->ShouldClose(window);
}

void electrobunWindowMoveHandler(uint32_t window, double x, double y) noexcept {
  if (auto r = windowRecord(window); r && r->Move) r->Move(window, x, y);
}

void electrobunWindowResizeHandler(uint32_t window, double x, double y, double width,
                                   double height) noexcept {
  if (auto r = windowRecord(window); r && r->Resize) r->Resize(window, x, y, width, height);
}

void electrobunWindowFocusHandler(uint32_t window) noexcept {
  if (auto r = windowRecord(window); r && r->Focus) r->Focus(window);
}

void electrobunWindowBlurHandler(uint32_t window) noexcept {
  if (auto r = windowRecord(window); r && r->Blur) r->Blur(window);
}

void electrobunWindowKeyHandler(uint32_t window, uint32_t a, uint32_t b, uint32_t c,
                                uint32_t d) noexcept {
  if (auto r = windowRecord(window); r && r->Key) r->Key(window, a, b, c, d);
}

uint32_t electrobunDecideNavigationHandler(uint32_t webview, const char* url) noexcept {
  auto r = webviewRecord(webview);
  if (!r || !r->DecideNavigation) return 1;
  return r->DecideNavigation(webview, cConstString(url));
}

void electrobunWebviewEventHandler(uint32_t webview, const char* name,
                                   const char* detail) noexcept {
  if (auto r = webviewRecord(webview); r && r->Event) r->Event(webview, cConstString(name), cConstString(detail));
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
  if (auto h = slotHandler(&Registry::trayItem)) (*h)(tray, cConstString(action));
}

void electrobunGlobalShortcutHandler(const char* value) noexcept {
  if (auto h = slotHandler(&Registry::globalShortcut)) (*h)(cConstString(value));
}

void electrobunURLOpenHandler(const char* url) noexcept {
  if (auto h = slotHandler(&Registry::urlOpen)) (*h)(cConstString(url));
}

void electrobunAppReopenHandler(void) noexcept {
  if (auto h = slotHandler(&Registry::appReopen)) (*h)();
}

void electrobunQuitRequestedHandler(void) noexcept {
  if (auto h = slotHandler(&Registry::quitRequested)) (*h)();
}
