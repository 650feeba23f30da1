// Windows: creation, commands and state queries on the model.
#include "call.h"
#include "core_api.h"
#include "events.h"
#include "model_access.h"

using namespace ov::standin;

namespace {

// Pointer to the lookup member ModelState::window; change and query call it on the locked state,
// and an unknown id yields null, so commands on such an id do nothing and queries start from
// false.
constexpr auto kWindow = &ModelState::window;

// Every window command that takes only the window id goes through here; the Call is built before
// the change and stays alive until it returns.
template <class Change>
void changeWindow(const char* name, uint32_t id, Change change_) {
    Call call(name, id);
    change(call, kWindow, id, change_);
}

// Reads one bool member through a member pointer, so each is-query is a single line; an unknown id
// gives false before call.answer has its say.
bool windowFlag(const char* name, uint32_t id, bool WindowRecord::*flag) {
    Call call(name, id);
    return query<bool>(call, kWindow, id, [flag](const WindowRecord& w) { return w.*flag; });
}

// Unlike changeWindow, `on` is passed to Call as well as the id, so the new value is part of the
// call's arguments.
void setWindowFlag(const char* name, uint32_t id, bool on, bool WindowRecord::*flag) {
    Call call(name, id, on);
    change(call, kWindow, id, [&](WindowRecord& w) { w.*flag = on; });
}

}  // namespace

// Packs the twelve flags into a mask; the result comes from call.answer, so a scripted value can
// replace the computed one.
extern "C" uint32_t getWindowStyle(bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool f7, bool f8, bool f9,
                                   bool f10, bool f11, bool f12) {
    Call call("getWindowStyle", f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12);
    // Flag n sets bit n-1.
    const bool flags[] = {f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12};
    uint32_t mask = 0;
    // uint32_t{flags[i]} turns the bool into 0 or 1 before the shift; with f1 and f3 true the mask
    // is 1 | 4 = 5.
    for (int i = 0; i < 12; ++i) mask |= uint32_t{flags[i]} << i;
    return call.answer(mask);
}

extern "C" uint32_t createWindow(double x, double y, double width, double height, uint32_t styleMask,
                                 const char* titleBarStyle, bool flag1, const char* title, bool flag2, bool flag3,
                                 bool flag4, double number1, double number2, standin_window_cb close,
                                 standin_window_move_cb move, standin_window_resize_cb resize,
                                 standin_window_cb focus, standin_window_cb blur, standin_window_key_cb key,
                                 standin_window_cb shouldClose) {
    Call call("createWindow", x, y, width, height, styleMask, titleBarStyle, flag1, title, flag2, flag3, flag4,
              number1, number2, close, move, resize, focus, blur, key, shouldClose);
    // newId gives 0 when the call failed or a scripted id of 0 was set, and then no record is
    // made.
    uint32_t id = newId(call);
    if (id == 0) return 0;
    WindowRecord w;
    w.id = id;
    w.x = x, w.y = y, w.width = width, w.height = height;
    w.styleMask = styleMask;
    // A null title or title bar style is stored as an empty string, so the record never holds a
    // null text.
    w.titleBarStyle = orEmpty(titleBarStyle);
    w.title = orEmpty(title);
    w.flag1 = flag1, w.flag2 = flag2, w.flag3 = flag3, w.flag4 = flag4;
    w.number1 = number1, w.number2 = number2;
    // The stand-in reads the third flag as "show at creation".
    w.visible = flag3;
    w.close = close, w.move = move, w.resize = resize, w.focus = focus, w.blur = blur, w.key = key;
    w.shouldClose = shouldClose;
    // operator[] replaces any record already stored under this id, which a repeated scripted id
    // could cause.
    Model::instance().with([&](ModelState& s) { s.windows[id] = std::move(w); });
    // Runs only after Model::with has returned and released the lock, as model.h requires for
    // anything that may raise callbacks.
    raiseDuringCall("createWindow", id);
    return id;
}

extern "C" void setWindowTitle(uint32_t window, const char* title) {
    Call call("setWindowTitle", window, title);
    change(call, kWindow, window, [&](WindowRecord& w) { w.title = orEmpty(title); });
}

extern "C" void minimizeWindow(uint32_t window) {
    // Minimising drops focus but leaves maximized set, so a later restore brings the window back
    // maximised.
    changeWindow("minimizeWindow", window, [](WindowRecord& w) {
        w.minimized = true;
        w.focused = false;
    });
}

extern "C" void restoreWindow(uint32_t window) {
    // As on Windows: a minimised window comes back in its earlier state, a
    // maximised one returns to its normal size.
    changeWindow("restoreWindow", window, [](WindowRecord& w) {
        // Clears one state per call: a window both minimised and maximised needs two restores, the
        // first clearing minimized and the second maximized.
        if (w.minimized) w.minimized = false;
        else w.maximized = false;
    });
}

extern "C" bool isWindowMinimized(uint32_t window) {
    return windowFlag("isWindowMinimized", window, &WindowRecord::minimized);
}

extern "C" void maximizeWindow(uint32_t window) {
    // Maximising clears minimized but leaves focus as it was.
    changeWindow("maximizeWindow", window, [](WindowRecord& w) {
        w.maximized = true;
        w.minimized = false;
    });
}

extern "C" void unmaximizeWindow(uint32_t window) {
    // Leaves minimized untouched, so a minimised window stays minimised.
    changeWindow("unmaximizeWindow", window, [](WindowRecord& w) { w.maximized = false; });
}

extern "C" bool isWindowMaximized(uint32_t window) {
    return windowFlag("isWindowMaximized", window, &WindowRecord::maximized);
}

extern "C" void setWindowFullScreen(uint32_t window, bool on) {
    setWindowFlag("setWindowFullScreen", window, on, &WindowRecord::fullScreen);
}

extern "C" bool isWindowFullScreen(uint32_t window) {
    return windowFlag("isWindowFullScreen", window, &WindowRecord::fullScreen);
}

extern "C" void setWindowAlwaysOnTop(uint32_t window, bool on) {
    setWindowFlag("setWindowAlwaysOnTop", window, on, &WindowRecord::alwaysOnTop);
}

extern "C" bool isWindowAlwaysOnTop(uint32_t window) {
    return windowFlag("isWindowAlwaysOnTop", window, &WindowRecord::alwaysOnTop);
}

extern "C" void setWindowVisibleOnAllWorkspaces(uint32_t window, bool on) {
    setWindowFlag("setWindowVisibleOnAllWorkspaces", window, on, &WindowRecord::allWorkspaces);
}

extern "C" bool isWindowVisibleOnAllWorkspaces(uint32_t window) {
    return windowFlag("isWindowVisibleOnAllWorkspaces", window, &WindowRecord::allWorkspaces);
}

extern "C" void showWindow(uint32_t window, bool flag) {
    Call call("showWindow", window, flag);
    // Showing sets visible only; focus and minimized are left as they were.
    change(call, kWindow, window, [](WindowRecord& w) { w.visible = true; });
}

extern "C" void activateWindow(uint32_t window) {
    Call call("activateWindow", window);
    if (call.failed()) return;
    // Done under the lock directly rather than through change because every window is touched: the
    // target becomes focused and all others lose focus, so at most one window is focused. An
    // unknown id returns before the loop and leaves focus alone.
    Model::instance().with([&](ModelState& s) {
        if (!s.window(window)) return;
        for (auto& [id, w] : s.windows) w.focused = id == window;
    });
}

extern "C" void hideWindow(uint32_t window) {
    // Hiding also drops focus, so a hidden window is never reported as focused.
    changeWindow("hideWindow", window, [](WindowRecord& w) {
        w.visible = false;
        w.focused = false;
    });
}

extern "C" bool isWindowVisible(uint32_t window) {
    return windowFlag("isWindowVisible", window, &WindowRecord::visible);
}

extern "C" void getWindowFrame(uint32_t window, double* x, double* y, double* width, double* height) {
    Call call("getWindowFrame", window, x, y, width, height);
    // Uses change rather than query because the answer goes out through pointers: a failed call or
    // unknown id leaves all four outputs untouched, and a null pointer is skipped.
    change(call, kWindow, window, [&](WindowRecord& w) {
        if (x) *x = w.x;
        if (y) *y = w.y;
        if (width) *width = w.width;
        if (height) *height = w.height;
    });
}

extern "C" void closeWindow(uint32_t window) {
    Call call("closeWindow", window);
    // The closing itself happens in closeWindowFromCore, reached only when the call did not fail.
    if (!call.failed()) closeWindowFromCore(window);
}
