// Handlers for the core's callbacks, and the registry that the exported
// entry points dispatch through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "electrobun/callback_entry_points.h"

namespace electrobun {

using WindowCloseHandler = std::function<void(std::uint32_t window)>;
using WindowShouldCloseHandler = std::function<void(std::uint32_t window)>;
using WindowMoveHandler = std::function<void(std::uint32_t window, double, double)>;
using WindowResizeHandler =
    std::function<void(std::uint32_t window, double, double, double, double)>;
using WindowFocusHandler = std::function<void(std::uint32_t window)>;
using WindowBlurHandler = std::function<void(std::uint32_t window)>;
using WindowKeyHandler = std::function<void(std::uint32_t window, std::uint32_t, std::uint32_t,
                                            std::uint32_t, std::uint32_t)>;

// Returns the verdict handed back to the core; 1 allows the navigation.
using DecideNavigationHandler =
    std::function<std::uint32_t(std::uint32_t webview, const std::string& url)>;
using WebviewEventHandler =
    std::function<void(std::uint32_t webview, const std::string& name, const std::string& detail)>;
using WebviewPostMessageHandler =
    std::function<void(std::uint32_t webview, const std::string& message)>;

using TrayItemHandler = std::function<void(std::uint32_t tray, const std::string& action)>;
using URLOpenHandler = std::function<void(const std::string& url)>;
using AppReopenHandler = std::function<void()>;
using QuitRequestedHandler = std::function<void()>;
using GlobalShortcutHandler = std::function<void(const std::string&)>;

// The handlers of one window; any may be empty.
struct WindowCallbacks {
  WindowCloseHandler Close;
  WindowShouldCloseHandler ShouldClose;
  WindowMoveHandler Move;
  WindowResizeHandler Resize;
  WindowFocusHandler Focus;
  WindowBlurHandler Blur;
  WindowKeyHandler Key;
};

// The handlers of one web view; any may be empty. No dispatcher reads
// BunBridge: creating the web view puts it in the place of a missing HostBridge.
struct WebviewCallbacks {
  DecideNavigationHandler DecideNavigation;
  WebviewEventHandler Event;
  WebviewPostMessageHandler EventBridge;
  WebviewPostMessageHandler HostBridge;
  WebviewPostMessageHandler BunBridge;
  WebviewPostMessageHandler InternalBridge;
};

// Registration. Records are never removed; a later record under the same id
// replaces the earlier one whole. A record without any handler is not stored,
// so it leaves an earlier record in place.
void registerWindowCallbacks(std::uint32_t window, const WindowCallbacks& callbacks);
void registerWebviewCallbacks(std::uint32_t webview, const WebviewCallbacks& callbacks);

// The process-wide slots; an empty handler empties the slot.
void setStatusItemHandler(TrayItemHandler handler);
void setURLOpenHandler(URLOpenHandler handler);
void setAppReopenHandler(AppReopenHandler handler);
void setQuitRequestedHandler(QuitRequestedHandler handler);

// Ready-made web-view handlers.
std::uint32_t AllowAllNavigation(std::uint32_t webview, const std::string& url);
void NoopWebviewPostMessage(std::uint32_t webview, const std::string& message);

}  // namespace electrobun
