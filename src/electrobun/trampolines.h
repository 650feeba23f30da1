/*
 * Declares C-linkage entry points that call a core function known only by its untyped address,
 * giving C++ code one declared signature per call shape. Each name spells the arguments after fn
 * in order, and a trailing _ret names the returned type. They are declared extern "C" so that C
 * and C++ translation units reach the same entry points.
 */
#pragma once

/* One C function per core-function signature: the first parameter is the
   resolved address of the core function, the others pass through unchanged.
   Where a signature carries callbacks, each kind is a flag: true hands the core
   that kind's fixed shim, false hands it NULL. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void eb_call_void(void* fn);
void eb_call_bool(void* fn, bool a);
void eb_call_bool_bool(void* fn, bool a, bool b);
void eb_call_u32(void* fn, uint32_t a);
void eb_call_u32_bool(void* fn, uint32_t a, bool b);
bool eb_call_u32_bool_ret(void* fn, uint32_t a);
void eb_call_u32_f64(void* fn, uint32_t a, double b);
double eb_call_u32_f64_ret(void* fn, uint32_t a);
void eb_call_u32_string(void* fn, uint32_t a, const char* s);
void eb_call_string(void* fn, const char* s);
bool eb_call_string_bool_ret(void* fn, const char* s);
const char* eb_call_string_ret(void* fn);
const char* eb_call_last_error(void* fn);
int32_t eb_call_run_main_thread(void* fn, const char* identifier, const char* name,
                                const char* channel, int32_t flags);
bool eb_call_configure_webview_runtime(void* fn, uint32_t value, const char* full,
                                       const char* sandboxed);
/* The twelve flags go in WindowStyle order, with s1 being element [0]; the mask returned has the
   type that create_window takes as style_mask. */
uint32_t eb_call_get_window_style(void* fn, bool s1, bool s2, bool s3, bool s4, bool s5,
                                  bool s6, bool s7, bool s8, bool s9, bool s10, bool s11,
                                  bool s12);
/* close through should_close are the window's callback kinds under the flag rule above; the other
   booleans, numbers and strings are plain options. */
uint32_t eb_call_create_window(void* fn, double x, double y, double width, double height,
                               uint32_t style_mask, const char* title_bar_style, bool flag1,
                               const char* title, bool flag2, bool flag3, bool flag4,
                               double number1, double number2, bool close, bool move,
                               bool resize, bool focus, bool blur, bool key,
                               bool should_close);
/* The results come back through the four pointers, which the caller must supply. */
void eb_call_get_window_frame(void* fn, uint32_t window, double* x, double* y, double* width,
                              double* height);
/* decide_navigation through internal_bridge are the web view's callback kinds; flag1 to flag5 and
   the strings are plain options. */
uint32_t eb_call_create_webview(void* fn, uint32_t window, uint32_t second_id,
                                const char* renderer, const char* url, double x, double y,
                                double width, double height, bool flag1,
                                const char* partition, bool decide_navigation, bool event,
                                bool event_bridge, bool host_bridge, bool internal_bridge,
                                const char* secret_key, const char* preload,
                                const char* views_root, bool flag2, bool flag3, bool flag4,
                                bool flag5);
/* Returns the message text and writes the sending view's id through view. */
const char* eb_call_pop_host_message(void* fn, uint32_t* view);
void eb_call_free_core_string(void* fn, const char* s);
uint32_t eb_call_create_tray(void* fn, const char* title, const char* image, bool flag,
                             uint32_t width, uint32_t height, bool tray_item);
void eb_call_notification(void* fn, const char* title, const char* body, const char* subtitle,
                          bool flag);
/* These three each take one callback kind, so false gives the core NULL for that handler. */
void eb_call_set_url_open_handler(void* fn, bool url_open);
void eb_call_set_app_reopen_handler(void* fn, bool app_reopen);
void eb_call_set_quit_requested_handler(void* fn, bool quit_requested);

#ifdef __cplusplus
}
#endif
