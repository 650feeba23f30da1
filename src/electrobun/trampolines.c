/*
 * C call shims that take an untyped function pointer, cast it to the signature declared here for
 * it, and call it with the given arguments, returning whatever the callee returns. Callers never
 * pass function pointers for callbacks: they pass one boolean per callback slot, and EB_CB turns
 * each into either a fixed shim from callback_shims.h or NULL. So the callbacks a callee can
 * receive are limited to those shims. Each call is only well defined when the typedef used matches
 * the real signature of the function fn points to, argument by argument and in the return type.
 */
#include "electrobun/trampolines.h"

#include <stddef.h>

#include "electrobun/callback_shims.h"

/* Picks a callback shim or NULL. */
#define EB_CB(flag, shim) ((flag) ? (shim) : NULL)

/* Signature names list the argument types in order; a _ret suffix means the last named type is
   returned instead of taken, so eb_u32_bool_ret_fn takes a uint32_t and returns bool. */
typedef void (*eb_void_fn)(void);
typedef void (*eb_bool_fn)(bool);
typedef void (*eb_bool_bool_fn)(bool, bool);
typedef void (*eb_u32_fn)(uint32_t);
typedef void (*eb_u32_bool_fn)(uint32_t, bool);
typedef bool (*eb_u32_bool_ret_fn)(uint32_t);
typedef void (*eb_u32_f64_fn)(uint32_t, double);
typedef double (*eb_u32_f64_ret_fn)(uint32_t);
typedef void (*eb_u32_string_fn)(uint32_t, const char*);
typedef void (*eb_string_fn)(const char*);
typedef bool (*eb_string_bool_ret_fn)(const char*);
typedef const char* (*eb_string_ret_fn)(void);
/* Three strings and an int32_t in, an int32_t out. */
typedef int32_t (*eb_run_main_thread_fn)(const char*, const char*, const char*, int32_t);
typedef bool (*eb_configure_webview_runtime_fn)(uint32_t, const char*, const char*);
/* Twelve booleans in, one uint32_t out. */
typedef uint32_t (*eb_get_window_style_fn)(bool, bool, bool, bool, bool, bool, bool, bool, bool,
                                           bool, bool, bool);

/* Callback signatures; each shim passed through EB_CB below has to have the type of the slot it
   fills. */
typedef void (*eb_window_cb)(uint32_t);
typedef void (*eb_window_move_cb)(uint32_t, double, double);
typedef void (*eb_window_resize_cb)(uint32_t, double, double, double, double);
typedef void (*eb_window_key_cb)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
/* The only callback type that returns a value to its caller. */
typedef uint32_t (*eb_decide_navigation_cb)(uint32_t, const char*);
typedef void (*eb_webview_event_cb)(uint32_t, const char*, const char*);
typedef void (*eb_webview_message_cb)(uint32_t, const char*);
typedef void (*eb_status_item_cb)(uint32_t, const char*);
typedef void (*eb_url_open_cb)(const char*);
typedef void (*eb_plain_cb)(void);

/* Seven callback slots follow the thirteen plain arguments, in this order: close, move, resize,
   focus, blur, key, should_close. */
typedef uint32_t (*eb_create_window_fn)(double, double, double, double, uint32_t, const char*,
                                        bool, const char*, bool, bool, bool, double, double,
                                        eb_window_cb, eb_window_move_cb, eb_window_resize_cb,
                                        eb_window_cb, eb_window_cb, eb_window_key_cb,
                                        eb_window_cb);
typedef void (*eb_get_window_frame_fn)(uint32_t, double*, double*, double*, double*);
/* Five callback slots sit between the partition string and the three strings that follow; their
   order has to match the EB_CB list in eb_call_create_webview. */
typedef uint32_t (*eb_create_webview_fn)(uint32_t, uint32_t, const char*, const char*, double,
                                         double, double, double, bool, const char*,
                                         eb_decide_navigation_cb, eb_webview_event_cb,
                                         eb_webview_message_cb, eb_webview_message_cb,
                                         eb_webview_message_cb, const char*, const char*,
                                         const char*, bool, bool, bool, bool);
/* Takes a uint32_t pointer and returns a string. */
typedef const char* (*eb_pop_host_message_fn)(uint32_t*);
typedef uint32_t (*eb_create_tray_fn)(const char*, const char*, bool, uint32_t, uint32_t,
                                      eb_status_item_cb);
typedef void (*eb_notification_fn)(const char*, const char*, const char*, bool);
typedef void (*eb_set_url_open_handler_fn)(eb_url_open_cb);
typedef void (*eb_set_plain_handler_fn)(eb_plain_cb);

/* Each shim below casts fn to one signature and forwards its arguments unchanged. */
void eb_call_void(void* fn) { ((eb_void_fn)fn)(); }

void eb_call_bool(void* fn, bool a) { ((eb_bool_fn)fn)(a); }

void eb_call_bool_bool(void* fn, bool a, bool b) { ((eb_bool_bool_fn)fn)(a, b); }

void eb_call_u32(void* fn, uint32_t a) { ((eb_u32_fn)fn)(a); }

void eb_call_u32_bool(void* fn, uint32_t a, bool b) { ((eb_u32_bool_fn)fn)(a, b); }

/* The callee's bool result is passed back to the caller as it is. */
bool eb_call_u32_bool_ret(void* fn, uint32_t a) { return ((eb_u32_bool_ret_fn)fn)(a); }

void eb_call_u32_f64(void* fn, uint32_t a, double b) { ((eb_u32_f64_fn)fn)(a, b); }

double eb_call_u32_f64_ret(void* fn, uint32_t a) { return ((eb_u32_f64_ret_fn)fn)(a); }

void eb_call_u32_string(void* fn, uint32_t a, const char* s) { ((eb_u32_string_fn)fn)(a, s); }

void eb_call_string(void* fn, const char* s) { ((eb_string_fn)fn)(s); }

bool eb_call_string_bool_ret(void* fn, const char* s) { return ((eb_string_bool_ret_fn)fn)(s); }

const char* eb_call_string_ret(void* fn) { return ((eb_string_ret_fn)fn)(); }

/* The same cast and call as eb_call_string_ret, under its own name. */
const char* eb_call_last_error(void* fn) { return ((eb_string_ret_fn)fn)(); }

int32_t eb_call_run_main_thread(void* fn, const char* identifier, const char* name,
                                const char* channel, int32_t flags) {
  /* Passes the four arguments straight through and returns the callee's int32_t. */
  return ((eb_run_main_thread_fn)fn)(identifier, name, channel, flags);
}

bool eb_call_configure_webview_runtime(void* fn, uint32_t value, const char* full,
                                       const char* sandboxed) {
  return ((eb_configure_webview_runtime_fn)fn)(value, full, sandboxed);
}

uint32_t eb_call_get_window_style(void* fn, bool s1, bool s2, bool s3, bool s4, bool s5,
                                  bool s6, bool s7, bool s8, bool s9, bool s10, bool s11,
                                  bool s12) {
  /* The twelve flags keep their positions, s1 first. */
  return ((eb_get_window_style_fn)fn)(s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, s12);
}

uint32_t eb_call_create_window(void* fn, double x, double y, double width, double height,
                               uint32_t style_mask, const char* title_bar_style, bool flag1,
                               const char* title, bool flag2, bool flag3, bool flag4,
                               double number1, double number2, bool close, bool move,
                               bool resize, bool focus, bool blur, bool key,
                               bool should_close) {
  /* Each of the last seven booleans picks a shim or NULL for its slot; close=true with move=false,
     for example, passes eb_shim_window_close and a NULL move callback. */
  return ((eb_create_window_fn)fn)(
      x, y, width, height, style_mask, title_bar_style, flag1, title, flag2, flag3, flag4,
      number1, number2, EB_CB(close, eb_shim_window_close), EB_CB(move, eb_shim_window_move),
      EB_CB(resize, eb_shim_window_resize), EB_CB(focus, eb_shim_window_focus),
      EB_CB(blur, eb_shim_window_blur), EB_CB(key, eb_shim_window_key),
      EB_CB(should_close, eb_shim_window_should_close));
}

/* Values come back only through the four pointers, which go to the callee unchanged. */
void eb_call_get_window_frame(void* fn, uint32_t window, double* x, double* y, double* width,
                              double* height) {
  ((eb_get_window_frame_fn)fn)(window, x, y, width, height);
}

uint32_t eb_call_create_webview(void* fn, uint32_t window, uint32_t second_id,
                                const char* renderer, const char* url, double x, double y,
                                double width, double height, bool flag1,
                                const char* partition, bool decide_navigation, bool event,
                                bool event_bridge, bool host_bridge, bool internal_bridge,
                                const char* secret_key, const char* preload,
                                const char* views_root, bool flag2, bool flag3, bool flag4,
                                bool flag5) {
  /* Five of the booleans (decide_navigation through internal_bridge) choose callbacks; flag1 to
     flag5 go through unchanged as plain arguments. */
  return ((eb_create_webview_fn)fn)(
      window, second_id, renderer, url, x, y, width, height, flag1, partition,
      EB_CB(decide_navigation, eb_shim_decide_navigation), EB_CB(event, eb_shim_webview_event),
      EB_CB(event_bridge, eb_shim_webview_event_bridge),
      EB_CB(host_bridge, eb_shim_webview_host_bridge),
      EB_CB(internal_bridge, eb_shim_webview_internal_bridge), secret_key, preload, views_root,
      flag2, flag3, flag4, flag5);
}

const char* eb_call_pop_host_message(void* fn, uint32_t* view) {
  return ((eb_pop_host_message_fn)fn)(view);
}

/* The same cast as eb_call_string: fn is called with s and nothing is returned. */
void eb_call_free_core_string(void* fn, const char* s) { ((eb_string_fn)fn)(s); }

uint32_t eb_call_create_tray(void* fn, const char* title, const char* image, bool flag,
                             uint32_t width, uint32_t height, bool tray_item) {
  /* tray_item picks eb_shim_status_item or NULL for the last argument. */
  return ((eb_create_tray_fn)fn)(title, image, flag, width, height,
                                 EB_CB(tray_item, eb_shim_status_item));
}

void eb_call_notification(void* fn, const char* title, const char* body, const char* subtitle,
                          bool flag) {
  ((eb_notification_fn)fn)(title, body, subtitle, flag);
}

/* With false, NULL is passed in place of the shim. */
void eb_call_set_url_open_handler(void* fn, bool url_open) {
  ((eb_set_url_open_handler_fn)fn)(EB_CB(url_open, eb_shim_url_open));
}

/* Shares the plain handler type with the quit-requested setter below; only the shim differs. */
void eb_call_set_app_reopen_handler(void* fn, bool app_reopen) {
  ((eb_set_plain_handler_fn)fn)(EB_CB(app_reopen, eb_shim_app_reopen));
}

/* With false, NULL is passed instead of eb_shim_quit_requested. */
void eb_call_set_quit_requested_handler(void* fn, bool quit_requested) {
  ((eb_set_plain_handler_fn)fn)(EB_CB(quit_requested, eb_shim_quit_requested));
}
