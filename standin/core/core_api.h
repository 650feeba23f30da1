/* C signatures of the stand-in core library's exports that carry arguments.
   The remaining required exports take no arguments and only journal their
   call. A program that loads the library by path can bind a function with
   (decltype(&createWindow))GetProcAddress(module, "createWindow"). */
#ifndef OV_STANDIN_CORE_API_H
#define OV_STANDIN_CORE_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The type of createWindow's close, focus, blur and shouldClose parameters. */
typedef void (*standin_window_cb)(uint32_t window); /* close, should-close, focus, blur */
typedef void (*standin_window_move_cb)(uint32_t window, double x, double y);
typedef void (*standin_window_resize_cb)(uint32_t window, double x, double y, double width, double height);
/* Gets the window id and four unnamed 32-bit values. */
typedef void (*standin_window_key_cb)(uint32_t window, uint32_t, uint32_t, uint32_t, uint32_t);
/* The only callback type here that returns a value, a uint32_t for the view and url it was given. */
typedef uint32_t (*standin_navigation_cb)(uint32_t view, const char* url);
typedef void (*standin_webview_event_cb)(uint32_t view, const char* name, const char* detail);
/* One type serves createWebview's eventBridge, hostBridge and internalBridge parameters. */
typedef void (*standin_webview_message_cb)(uint32_t view, const char* message);
/* The type of createTray's handler, given the tray id and an action text. */
typedef void (*standin_tray_cb)(uint32_t tray, const char* action);
typedef void (*standin_url_cb)(const char* url);
/* Takes no arguments; the type of both setAppReopenHandler's and setQuitRequestedHandler's
   handler. */
typedef void (*standin_app_cb)(void);

/* Event loop and errors. */
const char* electrobun_core_last_error(void);
int32_t electrobun_core_run_main_thread(const char* identifier, const char* name, const char* channel, int32_t flags);
void setExitOnLastWindowClosed(bool on);
void stopEventLoop(void);

/* Process-wide handlers. */
void setURLOpenHandler(standin_url_cb handler);
void setAppReopenHandler(standin_app_cb handler);
void setQuitRequestedHandler(standin_app_cb handler);

/* Windows. */
uint32_t getWindowStyle(bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool);
/* The callbacks are plain C function pointers passed by position, so a program binding this with
   GetProcAddress must cast to exactly this type, or the call receives the wrong arguments. */
uint32_t createWindow(double x, double y, double width, double height, uint32_t styleMask,
                      const char* titleBarStyle, bool flag1, const char* title, bool flag2, bool flag3,
                      bool flag4, double number1, double number2, standin_window_cb close,
                      standin_window_move_cb move, standin_window_resize_cb resize, standin_window_cb focus,
                      standin_window_cb blur, standin_window_key_cb key, standin_window_cb shouldClose);
void setWindowTitle(uint32_t window, const char* title);
void minimizeWindow(uint32_t window);
void restoreWindow(uint32_t window);
bool isWindowMinimized(uint32_t window);
void maximizeWindow(uint32_t window);
void unmaximizeWindow(uint32_t window);
bool isWindowMaximized(uint32_t window);
void setWindowFullScreen(uint32_t window, bool on);
bool isWindowFullScreen(uint32_t window);
void setWindowAlwaysOnTop(uint32_t window, bool on);
bool isWindowAlwaysOnTop(uint32_t window);
void setWindowVisibleOnAllWorkspaces(uint32_t window, bool on);
bool isWindowVisibleOnAllWorkspaces(uint32_t window);
void showWindow(uint32_t window, bool flag);
void activateWindow(uint32_t window);
void hideWindow(uint32_t window);
bool isWindowVisible(uint32_t window);
/* Answers through four out-pointers, one each for x, y, width and height. */
void getWindowFrame(uint32_t window, double* x, double* y, double* width, double* height);
void closeWindow(uint32_t window);

/* Web views. */
bool configureWebviewRuntime(uint32_t value, const char* preloadFull, const char* preloadSandboxed);
void setNextWebviewAllowedProtocols(bool first, bool second);
/* Takes five callbacks: one navigation decision, one event callback and three message bridges of
   the same type. */
uint32_t createWebview(uint32_t window, uint32_t secondId, const char* renderer, const char* url, double x,
                       double y, double width, double height, bool flag1, const char* partition,
                       standin_navigation_cb decideNavigation, standin_webview_event_cb event,
                       standin_webview_message_cb eventBridge, standin_webview_message_cb hostBridge,
                       standin_webview_message_cb internalBridge, const char* secretKey, const char* preload,
                       const char* viewsRoot, bool flag2, bool flag3, bool flag4, bool flag5);
void webviewReload(uint32_t view);
void setWebviewNavigationRules(uint32_t view, const char* rulesJson);
void webviewToggleDevTools(uint32_t view);
void webviewSetPageZoom(uint32_t view, double factor);
double webviewGetPageZoom(uint32_t view);
void evaluateJavaScriptWithNoCompletion(uint32_t view, const char* script);
/* The text is the caller's to hand back through freeCoreString. */
const char* popNextQueuedHostMessage(uint32_t* outView);
/* A test can read the core's string counts (handed out, released, bad and queued) through the
   strings control command. */
void freeCoreString(const char* text);

/* Tray, displays, shell actions, notifications. */
uint32_t createTray(const char* title, const char* image, bool flag, uint32_t width, uint32_t height,
                    standin_tray_cb handler);
void setTrayTitle(uint32_t tray, const char* title);
void setTrayMenu(uint32_t tray, const char* menuJson);
void setTrayImage(uint32_t tray, const char* imagePath);
/* The display texts stay the core's. */
const char* getPrimaryDisplay(void);
/* A test sets both the primary and the all-displays tokens at once through the displays control
   command. */
const char* getAllDisplays(void);
void showItemInFolder(const char* path);
bool openExternal(const char* url);
/* Takes three texts and a silent flag. */
void showNotification(const char* title, const char* body, const char* subtitle, bool silent);

#ifdef __cplusplus
}
#endif

#endif
