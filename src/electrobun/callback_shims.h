#pragma once

/* The fixed C functions whose addresses the core receives for its callbacks.
   Each forwards its arguments to the exported entry point of the same kind and
   returns its result. Declared here so the trampolines can hand them out; they
   are defined with the callback registry. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void eb_shim_window_close(uint32_t window);
void eb_shim_window_should_close(uint32_t window);
void eb_shim_window_move(uint32_t window, double x, double y);
void eb_shim_window_resize(uint32_t window, double x, double y, double width, double height);
void eb_shim_window_focus(uint32_t window);
void eb_shim_window_blur(uint32_t window);
void eb_shim_window_key(uint32_t window, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
uint32_t eb_shim_decide_navigation(uint32_t view, const char* url);
void eb_shim_webview_event(uint32_t view, const char* name, const char* detail);
void eb_shim_webview_event_bridge(uint32_t view, const char* message);
void eb_shim_webview_host_bridge(uint32_t view, const char* message);
void eb_shim_webview_internal_bridge(uint32_t view, const char* message);
void eb_shim_status_item(uint32_t tray, const char* action);
void eb_shim_global_shortcut(const char* text);
void eb_shim_url_open(const char* url);
void eb_shim_app_reopen(void);
void eb_shim_quit_requested(void);

#ifdef __cplusplus
}
#endif
