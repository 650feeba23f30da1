/* The C functions through which the core reports events, exported from the
   executable by these names. The callback shims forward to them. */
#ifndef ELECTROBUN_CALLBACK_ENTRY_POINTS_H
#define ELECTROBUN_CALLBACK_ENTRY_POINTS_H

#include <stdint.h>

#ifdef __cplusplus
/* extern "C" keeps the names unmangled and dllexport puts them in the executable's export table,
   so the core finds them by exactly these names. */
#define EB_ENTRY extern "C" __declspec(dllexport)
/* C has no noexcept, so the marker is empty there and both languages declare the same functions. */
#define EB_NOEXCEPT noexcept
#else
#define EB_ENTRY extern __declspec(dllexport)
#define EB_NOEXCEPT
#endif

EB_ENTRY void electrobunWindowCloseHandler(uint32_t window) EB_NOEXCEPT;
EB_ENTRY void electrobunWindowShouldCloseHandler(uint32_t window) EB_NOEXCEPT;
/* Coordinates pass through as doubles, exactly as the core reports them. */
EB_ENTRY void electrobunWindowMoveHandler(uint32_t window, double x, double y) EB_NOEXCEPT;
EB_ENTRY void electrobunWindowResizeHandler(uint32_t window, double x, double y,
                                            double width, double height) EB_NOEXCEPT;
EB_ENTRY void electrobunWindowFocusHandler(uint32_t window) EB_NOEXCEPT;
EB_ENTRY void electrobunWindowBlurHandler(uint32_t window) EB_NOEXCEPT;
/* The four key values pass through unchanged; their meaning is the core's. */
EB_ENTRY void electrobunWindowKeyHandler(uint32_t window, uint32_t a, uint32_t b,
                                         uint32_t c, uint32_t d) EB_NOEXCEPT;
/* The result is the navigation decision; the definition answers 1 when the webview has no
   navigation handler. */
EB_ENTRY uint32_t electrobunDecideNavigationHandler(uint32_t webview,
                                                   const char* url) EB_NOEXCEPT;
EB_ENTRY void electrobunWebviewEventHandler(uint32_t webview, const char* name,
                                            const char* detail) EB_NOEXCEPT;
/* The three bridge kinds share one shape: a webview id and one message text. */
EB_ENTRY void electrobunWebviewEventBridgeHandler(uint32_t webview,
                                                  const char* message) EB_NOEXCEPT;
EB_ENTRY void electrobunWebviewHostBridgeHandler(uint32_t webview,
                                                 const char* message) EB_NOEXCEPT;
EB_ENTRY void electrobunWebviewInternalBridgeHandler(uint32_t webview,
                                                     const char* message) EB_NOEXCEPT;
/* The tray id with the action text of the chosen item. */
EB_ENTRY void electrobunStatusItemHandler(uint32_t tray, const char* action) EB_NOEXCEPT;
EB_ENTRY void electrobunGlobalShortcutHandler(const char* text) EB_NOEXCEPT;
EB_ENTRY void electrobunURLOpenHandler(const char* url) EB_NOEXCEPT;
EB_ENTRY void electrobunAppReopenHandler(void) EB_NOEXCEPT;
/* Takes no arguments; the registered handler, or the default that stops the event loop, decides
   what a quit means. */
EB_ENTRY void electrobunQuitRequestedHandler(void) EB_NOEXCEPT;

#endif
