/* The callback shims: the fixed addresses handed to the core. Each only
   forwards to the exported entry point of the same kind. */
#include "electrobun/callback_shims.h"

#include "electrobun/callback_entry_points.h"

/* Each shim has a fixed address that can go to the core before any handler is registered; the
   lookup happens in the entry point at call time. */
void eb_shim_window_close(uint32_t window) { electrobunWindowCloseHandler(window); }

void eb_shim_window_should_close(uint32_t window) { electrobunWindowShouldCloseHandler(window); }

void eb_shim_window_move(uint32_t window, double x, double y) {
  electrobunWindowMoveHandler(window, x, y);
}

/* All five values are forwarded in the same order. */
void eb_shim_window_resize(uint32_t window, double x, double y, double width, double height) {
  electrobunWindowResizeHandler(window, x, y, width, height);
}

void eb_shim_window_focus(uint32_t window) { electrobunWindowFocusHandler(window); }

void eb_shim_window_blur(uint32_t window) { electrobunWindowBlurHandler(window); }

void eb_shim_window_key(uint32_t window, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  electrobunWindowKeyHandler(window, a, b, c, d);
}

/* The only shim with a result: the entry point's decision goes back to the core unchanged. */
uint32_t eb_shim_decide_navigation(uint32_t view, const char* url) {
  return electrobunDecideNavigationHandler(view, url);
}

void eb_shim_webview_event(uint32_t view, const char* name, const char* detail) {
  electrobunWebviewEventHandler(view, name, detail);
}

/* The three bridge shims differ only in which entry point, and so which handler member, they
   reach. */
void eb_shim_webview_event_bridge(uint32_t view, const char* message) {
  electrobunWebviewEventBridgeHandler(view, message);
}

void eb_shim_webview_host_bridge(uint32_t view, const char* message) {
  electrobunWebviewHostBridgeHandler(view, message);
}

void eb_shim_webview_internal_bridge(uint32_t view, const char* message) {
  electrobunWebviewInternalBridgeHandler(view, message);
}

/* Tray and shortcut events carry no window or webview id; they go to one process-wide handler. */
void eb_shim_status_item(uint32_t tray, const char* action) {
  electrobunStatusItemHandler(tray, action);
}

void eb_shim_global_shortcut(const char* text) { electrobunGlobalShortcutHandler(text); }

void eb_shim_url_open(const char* url) { electrobunURLOpenHandler(url); }

/* The app-level shims take no arguments and forward none. */
void eb_shim_app_reopen(void) { electrobunAppReopenHandler(); }

void eb_shim_quit_requested(void) { electrobunQuitRequestedHandler(); }
