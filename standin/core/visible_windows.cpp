// The visible mode's Win32 side. Everything that touches a window runs on the
// event loop's thread; other threads only mark the mirror stale, note messages
// and queue balloons, under `Shared::mu`, and wake the loop with a posted
// message (which also reaches it inside a modal loop: a menu, a drag).
#include "visible.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "events.h"
#include "loop.h"
#include "model.h"
#include "tokens.h"
#include "visible_page.h"

namespace ov::standin::visible {

namespace {

// Private messages to the hidden window: a wake to catch up, the tray icon's callback, and the
// three acts a test hands to the loop thread.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kOpenMenuMessage = WM_APP + 3;
constexpr UINT kTypeMessage = WM_APP + 4;
constexpr UINT kPickMessage = WM_APP + 5;
constexpr wchar_t kWindowClass[] = L"OvStandinWindow";
constexpr wchar_t kPageClass[] = L"OvStandinPage";
constexpr wchar_t kHiddenClass[] = L"OvStandinHidden";
// At most this many bridge messages are kept per web view; older ones drop off the front.
constexpr std::size_t kShownMessages = 14;
// Heights in pixels of the panel's input line and of the address band at the panel's top; frames
// reports the band height to tests.
constexpr int kInputHeight = 26;
constexpr int kAddressBand = 28;
// The style mask bits as getWindowStyle folds the flags: flag n is bit n-1.
constexpr std::uint32_t kTitled = 1u << 1, kClosable = 1u << 2, kMinimizable = 1u << 3, kResizable = 1u << 4;

struct WindowDeleter {
    void operator()(HWND w) const {
        if (w) DestroyWindow(w);
    }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
struct IconDeleter {
    void operator()(HICON i) const {
        if (i) DestroyIcon(i);
    }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
struct MenuDeleter {
    void operator()(HMENU m) const {
        if (m) DestroyMenu(m);
    }
};
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;
struct FontDeleter {
    void operator()(HFONT f) const {
        if (f) DeleteObject(f);
    }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    // The first call only measures the wide length, the second converts into a buffer of that
    // size.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void copyInto(wchar_t* to, std::size_t size, std::string_view text) {
    std::wstring w = widen(text);
    // lstrcpynW counts the terminator in size and truncates, so a long title or body is cut to fit
    // the fixed notify-icon fields.
    lstrcpynW(to, w.c_str(), static_cast<int>(size));
}

// What other threads hand to the loop thread.
struct Shared {
    std::mutex mu;  // guards everything below
    std::map<std::uint32_t, std::deque<std::string>> messages;  // per web view, newest last
    // syncPages compares this count with the one each panel last drew, so a repaint is asked for
    // only when a message arrived.
    std::map<std::uint32_t, std::uint64_t> generations;          // bumped per noted message
    std::deque<std::pair<std::string, std::string>> balloons;    // title, body
    // Filled by syncPages from the web view's preload; noteMessage masks it in every shown line
    // and sendTyped puts it into typed requests.
    std::map<std::uint32_t, std::string> tokens;                 // per web view, never drawn
};

Shared& shared() {
    // Allocated and never deleted, so it stays usable while the process shuts down.
    static Shared* s = new Shared;
    return *s;
}

// stale starts true so that the first catch-up mirrors whatever the model already holds.
std::atomic<bool> stale{true};
// wakePosted keeps at most one wake message queued; hiddenProc clears it before doing the work, so
// a change made during that work posts a new wake.
std::atomic<bool> wakePosted{false};
// Null until waiter() makes the pump, so wakes, opened menus and typed lines before then post
// nothing.
std::atomic<HWND> hiddenWindow{nullptr};
std::atomic<bool> menuShown{false};  // a tray menu is up and waits for a choice

void postWake() {
    HWND hidden = hiddenWindow.load();
    // Before the hidden window exists nothing is posted; modelChanged has already set stale, so
    // the pump's first wait catches up anyway.
    if (hidden && !wakePosted.exchange(true)) PostMessageW(hidden, kWakeMessage, 0, 0);
}

// Raises an event the way a test's raise would: the model follows first, then
// the callback runs, here on the loop thread.
void raise(std::string_view kind, const std::vector<std::string>& args) {
    // RaiseMode::Caller runs the event on the calling thread, here the loop thread; its reply is
    // not needed.
    std::vector<std::string_view> views(args.begin(), args.end());
    (void)raiseEvent(RaiseMode::Caller, kind, views);
}

std::string num(double v) { return numberToken(v); }
std::string num(std::uint32_t v) { return numberToken(std::uint64_t{v}); }

struct WindowMirror {
    UniqueWindow hwnd;
    // The record last pushed to the real window; applyWindow acts only on what differs from it,
    // and hand changes are written into it so they are not undone.
    WindowRecord applied;
    // False until the first apply, so that first apply always issues a ShowWindow.
    bool shown = false;
    // The style and rectangle from before full screen, restored when it ends.
    LONG_PTR savedStyle = 0;
    RECT savedRect{};
};

struct PageMirror {
    UniqueWindow panel;  // owns the input line, its child
    HWND input = nullptr;
    // The edit control's own procedure, to which inputProc forwards everything but Enter.
    WNDPROC inputProc = nullptr;
    std::uint32_t window = 0;
    std::string url;
    double zoom = 1;
    // The message count the panel last drew, and the id the next typed request carries.
    std::uint64_t generation = 0;
    std::int64_t nextId = 1;
};

struct TrayMirror {
    UniqueIcon icon;
    std::string title, image, menu;
    bool added = false;
};

// Loop-thread state.
struct Mirror {
    std::map<std::uint32_t, WindowMirror> windows;
    std::map<std::uint32_t, PageMirror> pages;
    std::map<std::uint32_t, TrayMirror> trays;
    UniqueWindow hidden;
    UniqueFont font;
    // While above zero, windowProc treats sizes, moves and activations as the mirror's own and
    // feeds nothing back to the model.
    int applying = 0;  // >0 while the mirror itself changes real windows
    // Maps the command ids buildMenu hands out, from 1, to their entries' actions; cleared for
    // each menu opened.
    std::map<UINT, std::string> menuActions;
    std::uint32_t menuTray = 0;
    // Set by kPickMessage just before it ends the menu; openTrayMenu then looks the action up
    // among the enabled entries.
    std::optional<std::string> picked;  // chosen by a test while the menu is open
    UniqueIcon noteIcon;
    bool noteIconAdded = false;
};

Mirror& mirror() {
    static Mirror* m = new Mirror;
    return *m;
}

struct Applying {
    Applying() { ++mirror().applying; }
    ~Applying() { --mirror().applying; }
};

// Windows and panels keep their model id in GWLP_USERDATA; 0 means none, as after WM_DESTROY
// clears it.
std::uint32_t idOf(HWND hwnd) { return static_cast<std::uint32_t>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

WindowRecord modelWindow(std::uint32_t id, bool* known) {
    // A copy is returned so the caller holds no model lock; known tells a missing id from an empty
    // record.
    return Model::instance().with([&](ModelState& s) {
        WindowRecord* w = s.window(id);
        *known = w != nullptr;
        return w ? *w : WindowRecord{};
    });
}

DWORD styleFor(std::uint32_t mask) {
    // Without the titled bit the window is a bordered popup with no caption and the other bits are
    // ignored; with titled, closable, minimisable and resizable all set it gets caption, system
    // menu, minimise and maximise boxes and a thick frame.
    if (!(mask & kTitled)) return WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
    if (mask & kClosable) style |= WS_SYSMENU;
    if (mask & kMinimizable) style |= WS_MINIMIZEBOX | WS_SYSMENU;
    if (mask & kResizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    return style;
}

// ---- web-view panels ----

void layoutPage(PageMirror& page) {
    HWND parent = GetParent(page.panel.get());
    RECT client{};
    GetClientRect(parent, &client);
    // The panel fills its window's client area; the input line sits 4 pixels above the bottom, 110
    // pixels in to leave room for its label, and is at least 40 wide, so a 400-pixel client gives
    // it 284.
    MoveWindow(page.panel.get(), 0, 0, client.right, client.bottom, TRUE);
    MoveWindow(page.input, 110, client.bottom - kInputHeight - 4, std::max<LONG>(client.right - 116, 40), kInputHeight,
               TRUE);
}

void sendTyped(std::uint32_t view, PageMirror& page) {
    wchar_t buffer[2048] = {};
    GetWindowTextW(page.input, buffer, 2048);
    std::string line = narrow(buffer);
    std::string token;
    {
        std::lock_guard lock(shared().mu);
        token = shared().tokens[view];
    }
    // The request carries page.nextId, which advances only when a request is made, so a rejected
    // line uses up no id.
    PageRequest request = pageRequest(line, token, page.nextId);
    if (!request.error.empty()) {
        noteMessage(view, Direction::ToHost, "not sent", request.error);
        return;
    }
    ++page.nextId;
    // The input is cleared only for a line that made a request, so a rejected line stays there to
    // be edited.
    SetWindowTextW(page.input, L"");
    // The callback is fetched inside the model's with() and called after it returns.
    standin_webview_message_cb cb = Model::instance().with([&](ModelState& s) -> standin_webview_message_cb {
        WebviewRecord* v = s.webview(view);
        return v ? v->hostBridge : nullptr;
    });
    // The panel shows the request, with the token masked by noteMessage, before the callback runs.
    noteMessage(view, Direction::ToHost, "typed, host-bridge", request.message);
    if (cb) cb(view, request.message.c_str());
    else noteMessage(view, Direction::ToHost, "not sent", "the web view has no host-bridge callback");
}

LRESULT CALLBACK inputProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    HWND panel = GetParent(hwnd);
    const std::uint32_t view = idOf(panel);
    auto it = mirror().pages.find(view);
    // Found through the parent panel's id; without a page mirror the default procedure stands in.
    WNDPROC original = it == mirror().pages.end() ? DefWindowProcW : it->second.inputProc;
    if (msg == WM_CHAR && wp == L'\r') return 0;  // no beep
    // Enter sends the line instead of reaching the edit control.
    if (msg == WM_KEYDOWN && wp == VK_RETURN && it != mirror().pages.end()) {
        sendTyped(view, it->second);
        return 0;
    }
    return CallWindowProcW(original, hwnd, msg, wp, lp);
}

void paintPage(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const std::uint32_t view = idOf(hwnd);
    auto it = mirror().pages.find(view);
    RECT client{};
    GetClientRect(hwnd, &client);
    // pageProc swallows WM_ERASEBKGND, so the whole panel is filled here.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (it != mirror().pages.end()) {
        const PageMirror& page = it->second;
        HGDIOBJ oldFont = SelectObject(dc, mirror().font.get());
        SetBkMode(dc, TRANSPARENT);
        // The address sits on a band of its own colour, so a picture of the
        // window shows where the page is.
        RECT band{0, 0, client.right, kAddressBand};
        HBRUSH bandBrush = CreateSolidBrush(RGB(0xDD, 0xEB, 0xF7));
        FillRect(dc, &band, bandBrush);
        DeleteObject(bandBrush);
        RECT line{8, 6, client.right - 8, kAddressBand};
        std::wstring address = L"Page: " + widen(page.url);
        DrawTextW(dc, address.c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        // Below the band come the zoom line, the heading and one 18-pixel line per message.
        line.top = kAddressBand + 4, line.bottom = line.top + 18;
        // Zoom is shown rounded to a whole percent: 0.336 shows as 34%.
        std::wstring zoom = L"Zoom: " + std::to_wstring(static_cast<int>(page.zoom * 100 + 0.5)) + L"%";
        DrawTextW(dc, zoom.c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX);
        line.top += 24, line.bottom += 24;
        DrawTextW(dc, L"Bridge messages (newest last):", -1, &line, DT_SINGLELINE | DT_NOPREFIX);
        std::deque<std::string> messages;
        {
            std::lock_guard lock(shared().mu);
            // The messages are copied under the lock and drawn afterwards, so threads noting
            // messages do not wait on painting.
            messages = shared().messages[view];
        }
        SetTextColor(dc, RGB(0x20, 0x20, 0x20));
        for (const std::string& m : messages) {
            line.top += 18, line.bottom += 18;
            // Messages stop where they would reach the input line; the list is oldest first, so a
            // short panel cuts the newest.
            if (line.bottom > client.bottom - kInputHeight - 8) break;
            std::wstring text = widen(m);
            DrawTextW(dc, text.c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        RECT label{8, client.bottom - kInputHeight, 108, client.bottom - 4};
        DrawTextW(dc, L"Page command:", -1, &label, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        SelectObject(dc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK pageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        paintPage(hwnd);
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- top-level windows ----

void feedFrame(HWND hwnd, std::uint32_t id) {
    bool known = false;
    WindowRecord w = modelWindow(id, &known);
    // Nothing is fed for unknown or closed windows, while minimised, or in full screen, where the
    // real frame is not the model's frame.
    if (!known || w.closed || IsIconic(hwnd) || w.fullScreen) return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    const double x = r.left, y = r.top, width = r.right - r.left, height = r.bottom - r.top;
    auto found = mirror().windows.find(id);
    if (found != mirror().windows.end()) {
        WindowRecord& applied = found->second.applied;
        // The applied record takes the real frame first, so the next applyWindow sees no frame
        // change and does not push it back.
        applied.x = x, applied.y = y, applied.width = width, applied.height = height;
    }
    if (w.maximized) return;  // the normal frame is what the model keeps
    // A size change goes out as a resize, which carries the position too; only a pure move goes
    // out as a move, and never both for one message.
    if (width != w.width || height != w.height) {
        raise("window-resize", {num(id), num(x), num(y), num(width), num(height)});
    } else if (x != w.x || y != w.y) {
        raise("window-move", {num(id), num(x), num(y)});
    }
}

// A minimise, maximise or restore done by hand goes into the model; the
// mirror's applied state follows so that it is not undone.
void feedShowState(std::uint32_t id, WPARAM kind) {
    bool focusLost = false;
    // The show state is written into the model directly; the blur event is raised only after
    // with() returns.
    Model::instance().with([&](ModelState& s) {
        WindowRecord* w = s.window(id);
        if (!w) return;
        if (kind == SIZE_MINIMIZED) {
            // Minimising takes the focus away, so a blur follows only when the model had the
            // window focused.
            focusLost = w->focused;
            w->minimized = true;
        } else if (kind == SIZE_MAXIMIZED) {
            w->minimized = false, w->maximized = true;
        } else if (kind == SIZE_RESTORED) {
            w->minimized = false, w->maximized = false;
        }
        auto found = mirror().windows.find(id);
        if (found != mirror().windows.end()) {
            found->second.applied.minimized = w->minimized;
            found->second.applied.maximized = w->maximized;
        }
    });
    if (focusLost) raise("window-blur", {num(id)});
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const std::uint32_t id = idOf(hwnd);
    // Messages caused by the mirror's own applying, or for a window with no id yet (during
    // CreateWindowExW, before the id is set), are not fed back.
    const bool byHand = mirror().applying == 0 && id != 0;
    switch (msg) {
    case WM_CLOSE: {
        // Without an id the default procedure handles the close.
        if (!id) break;
        bool known = false;
        WindowRecord w = modelWindow(id, &known);
        // A known window is never destroyed here; catchUp removes its real window once the model
        // shows it closed.
        if (!known || w.closed) return 0;
        // As a core does: the host decides whether a close button closes.
        if (w.shouldClose) raise("window-should-close", {num(id)});
        else closeWindowFromCore(id);
        return 0;
    }
    case WM_SIZE:
        // Panels follow their window's size even during the mirror's own changes.
        for (auto& [view, page] : mirror().pages) {
            if (page.window == id && page.panel) layoutPage(page);
        }
        if (byHand) feedShowState(id, wp);
        // A minimise feeds only its show state, not its frame.
        if (byHand && wp != SIZE_MINIMIZED) feedFrame(hwnd, id);
        return 0;
    case WM_MOVE:
        if (byHand) feedFrame(hwnd, id);
        return 0;
    case WM_ACTIVATE: {
        if (!byHand) break;
        bool known = false;
        WindowRecord w = modelWindow(id, &known);
        if (!known || w.closed) break;
        // Focus and blur are raised only when the real activation differs from the model's focus
        // flag.
        const bool active = LOWORD(wp) != WA_INACTIVE;
        if (active && !w.focused) raise("window-focus", {num(id)});
        if (!active && w.focused) raise("window-blur", {num(id)});
        break;
    }
    case WM_DESTROY:
        // Clearing the id keeps later messages to the dying window from reaching the model.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void applyWindow(const WindowRecord& want, WindowMirror& m) {
    // Each property is compared with the applied record, so one left unchanged issues no call; the
    // record becomes want at the end.
    Applying applying;
    HWND hwnd = m.hwnd.get();
    WindowRecord& had = m.applied;
    if (want.title != had.title) SetWindowTextW(hwnd, widen(want.title).c_str());
    if (want.alwaysOnTop != had.alwaysOnTop) {
        SetWindowPos(hwnd, want.alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (want.fullScreen != had.fullScreen) {
        if (want.fullScreen) {
            // Entering full screen saves the framed style and rectangle, then makes the window a
            // captionless popup covering the nearest monitor's whole area, taskbar included.
            m.savedStyle = GetWindowLongPtrW(hwnd, GWL_STYLE);
            GetWindowRect(hwnd, &m.savedRect);
            MONITORINFO info{};
info.cbSize = sizeof info;
            GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
            SetWindowLongPtrW(hwnd, GWL_STYLE, (m.savedStyle & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
            const RECT& r = info.rcMonitor;
            SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_FRAMECHANGED | SWP_NOACTIVATE);
        } else {
            SetWindowLongPtrW(hwnd, GWL_STYLE, m.savedStyle);
            const RECT& r = m.savedRect;
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The model's doubles become whole pixels by truncation: an x of 100.7 lands at 100.
    const bool frameChanged = want.x != had.x || want.y != had.y || want.width != had.width || want.height != had.height;
    if (frameChanged && !want.fullScreen) {
        WINDOWPLACEMENT placement{};
placement.length = sizeof placement;
        GetWindowPlacement(hwnd, &placement);
        // The normal frame, kept also while minimised or maximised. Placement
        // rectangles are in work-area coordinates.
        MONITORINFO info{};
info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
        // Placement rectangles are offset by the work area's inset: with a 40-pixel taskbar across
        // the top, a model y of 100 is stored as 60.
        const LONG dx = info.rcWork.left - info.rcMonitor.left, dy = info.rcWork.top - info.rcMonitor.top;
        placement.rcNormalPosition = RECT{static_cast<LONG>(want.x) - dx, static_cast<LONG>(want.y) - dy,
                                          static_cast<LONG>(want.x + want.width) - dx,
                                          static_cast<LONG>(want.y + want.height) - dy};
        // The show command keeps the current show state, so setting the normal frame neither shows
        // nor restores the window.
        placement.showCmd = IsWindowVisible(hwnd) ? (IsIconic(hwnd) ? SW_SHOWMINNOACTIVE : IsZoomed(hwnd) ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE) : SW_HIDE;
        SetWindowPlacement(hwnd, &placement);
    }
    const bool showChanged = !m.shown || want.visible != had.visible || want.minimized != had.minimized ||
                             want.maximized != had.maximized;
    if (showChanged) {
        int command = SW_HIDE;
        if (want.visible) {
            // The no-activate forms keep showing from taking the focus; focus is given below only
            // when the model asks for it.
            command = want.minimized ? SW_SHOWMINNOACTIVE : want.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE;
            // Leaving a minimised or maximised state for the normal one takes SW_RESTORE.
            if (!want.minimized && !want.maximized && (IsIconic(hwnd) || IsZoomed(hwnd))) command = SW_RESTORE;
        }
        ShowWindow(hwnd, command);
        m.shown = true;
    }
    if (want.visible && want.focused && !had.focused) {
        // Focus is pushed only on a change to focused; losing focus in the model does not
        // deactivate the real window.
        SetForegroundWindow(hwnd);
        SetActiveWindow(hwnd);
    }
    had = want;
}

void createWindowMirror(std::uint32_t id, const WindowRecord& want) {
    DWORD style = styleFor(want.styleMask);
    DWORD exStyle = want.alwaysOnTop ? WS_EX_TOPMOST : 0;
    HWND hwnd;
    {
        // Created under Applying, so the messages sent during creation are not fed back to the
        // model.
        Applying applying;
        hwnd = CreateWindowExW(exStyle, kWindowClass, widen(want.title).c_str(), style, static_cast<int>(want.x),
                               static_cast<int>(want.y), static_cast<int>(want.width), static_cast<int>(want.height),
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    if (!hwnd) return;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(id));
    WindowMirror& m = mirror().windows[id];
    m.hwnd.reset(hwnd);
    m.applied = want;
    // The applied record starts hidden, unfocused and not full screen, so the apply that follows
    // shows, focuses and fills the screen as the model asks.
    m.applied.visible = m.applied.minimized = m.applied.maximized = m.applied.focused = false;
    m.applied.fullScreen = false;
    m.applied.alwaysOnTop = want.alwaysOnTop;
    applyWindow(want, m);
}

// ---- trays ----

HICON loadIcon(const std::string& path, int size) {
    HICON icon = path.empty() ? nullptr
                              : static_cast<HICON>(LoadImageW(nullptr, widen(path).c_str(), IMAGE_ICON, size, size,
                                                              LR_LOADFROMFILE));
    // A missing or unloadable image falls back to a copy of the stock application icon, so
    // UniqueIcon never destroys the shared stock one.
    return icon ? icon : CopyIcon(LoadIconW(nullptr, IDI_APPLICATION));
}

// Every notify icon is owned by the hidden window and told apart by uID, the tray's model id; uID
// 0 is the balloon icon used when no tray is added.
void fillTray(NOTIFYICONDATAW& data, std::uint32_t id) {
    data = NOTIFYICONDATAW{};
    data.cbSize = sizeof data;
    data.hWnd = mirror().hidden.get();
    data.uID = id;
}

void syncTray(std::uint32_t id, const TrayRecord& want) {
    TrayMirror& m = mirror().trays[id];
    NOTIFYICONDATAW data;
    fillTray(data, id);
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON;
    data.uCallbackMessage = kTrayMessage;
    // The icon is reloaded only on the first add or when the image path changed.
    if (!m.added || want.image != m.image) {
        m.icon.reset(loadIcon(want.image, GetSystemMetrics(SM_CXSMICON)));
    }
    data.hIcon = m.icon.get();
    copyInto(data.szTip, std::size(data.szTip), want.title);
    if (!m.added) {
        // When the add fails, added stays false: the next sync tries again and removeTray has
        // nothing to delete.
        m.added = Shell_NotifyIconW(NIM_ADD, &data);
    } else if (want.title != m.title || want.image != m.image) {
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }
    // The menu text is only stored here; openTrayMenu parses it when the menu opens.
    m.title = want.title, m.image = want.image, m.menu = want.menu;
}

void removeTray(std::uint32_t id, TrayMirror& m) {
    if (!m.added) return;
    NOTIFYICONDATAW data;
    fillTray(data, id);
    Shell_NotifyIconW(NIM_DELETE, &data);
    m.added = false;
}

void buildMenu(HMENU menu, const std::vector<MenuEntry>& entries, UINT& nextId) {
    for (const MenuEntry& e : entries) {
        if (e.separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (e.enabled ? MF_ENABLED : MF_GRAYED) | (e.checked ? MF_CHECKED : MF_UNCHECKED);
        std::wstring label = widen(e.label);
        // An entry with a submenu gets no command id of its own; ids run on through submenus, so
        // each leaf's id is unique in the menu.
        if (!e.submenu.empty()) {
            HMENU sub = CreatePopupMenu();
            buildMenu(sub, e.submenu, nextId);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), label.c_str());
            continue;
        }
        const UINT item = nextId++;
        mirror().menuActions[item] = e.action;
        AppendMenuW(menu, flags, item, label.c_str());
    }
}

void openTrayMenu(std::uint32_t id) {
    auto it = mirror().trays.find(id);
    if (it == mirror().trays.end()) return;
    std::optional<std::vector<MenuEntry>> entries = parseMenu(it->second.menu);
    // A menu that is not a JSON array, or an empty one, counts as no menu.
    if (!entries || entries->empty()) {
        // No menu: a click is the tray's own action.
        raise("tray", {num(id), quote("")});
        return;
    }
    UniqueMenu menu(CreatePopupMenu());
    mirror().menuActions.clear();
    UINT nextId = 1;
    buildMenu(menu.get(), *entries, nextId);
    POINT at{};
    GetCursorPos(&at);
    // Without the foreground the menu would not close on a click elsewhere.
    SetForegroundWindow(mirror().hidden.get());
    mirror().menuTray = id;
    mirror().picked.reset();
    // TrackPopupMenu runs a modal loop here, during which posted wakes and picks still reach
    // hiddenProc; with TPM_RETURNCMD it returns the chosen id, or 0 when dismissed.
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x,
                                                   at.y, 0, mirror().hidden.get(), nullptr));
    PostMessageW(mirror().hidden.get(), WM_NULL, 0, 0);
    mirror().menuTray = 0;
    menuShown = false;
    // A test's pick ended the menu with no choice, so the pick is looked up by action: among
    // enabled entries with that action the highest id wins, and a grayed or unknown action chooses
    // nothing.
    if (chosen == 0 && mirror().picked) {
        for (const auto& [item, action] : mirror().menuActions) {
            const UINT state = GetMenuState(menu.get(), item, MF_BYCOMMAND);
            if (action == *mirror().picked && !(state & MF_GRAYED)) chosen = item;
        }
    }
    auto action = mirror().menuActions.find(chosen);
    if (chosen != 0 && action != mirror().menuActions.end()) raise("tray", {num(id), quote(action->second)});
}

void showPendingBalloons() {
    std::deque<std::pair<std::string, std::string>> balloons;
    {
        std::lock_guard lock(shared().mu);
        // Swapping empties the shared queue in one step; balloons noted while these are shown wait
        // for the next catch-up.
        balloons.swap(shared().balloons);
    }
    for (const auto& [title, body] : balloons) {
        NOTIFYICONDATAW data;
        std::uint32_t icon = 0;
        // A balloon rides on the added tray with the lowest id.
        for (const auto& [id, tray] : mirror().trays) {
            if (tray.added) {
                icon = id;
                break;
            }
        }
        if (icon == 0) {
            // No tray: an icon of the core's own carries the balloon.
            fillTray(data, 0);
            if (!mirror().noteIconAdded) {
                mirror().noteIcon.reset(loadIcon({}, GetSystemMetrics(SM_CXSMICON)));
                data.uFlags = NIF_ICON;
                data.hIcon = mirror().noteIcon.get();
                mirror().noteIconAdded = Shell_NotifyIconW(NIM_ADD, &data);
            }
        }
        fillTray(data, icon);
        data.uFlags = NIF_INFO;
        data.dwInfoFlags = NIIF_INFO;
        copyInto(data.szInfoTitle, std::size(data.szInfoTitle), title);
        copyInto(data.szInfo, std::size(data.szInfo), body);
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }
}

// ---- the mirror catching up with the model ----

void syncPages(const ModelState& s) {
    for (auto it = mirror().pages.begin(); it != mirror().pages.end();) {
        auto v = s.webviews.find(it->first);
        // A page mirror goes when its web view left the model or its window has no mirror; erasing
        // it destroys the panel and its input with it.
        const bool gone = v == s.webviews.end() || !mirror().windows.count(v->second.window);
        it = gone ? mirror().pages.erase(it) : std::next(it);
    }
    for (const auto& [id, v] : s.webviews) {
        auto parent = mirror().windows.find(v.window);
        if (parent == mirror().windows.end()) continue;
        // A panel is made only the first time; after that only the address, zoom and message count
        // are compared.
        PageMirror& page = mirror().pages[id];
        bool repaint = false;
        if (!page.panel) {
            page.window = v.window;
            HWND panel = CreateWindowExW(0, kPageClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10,
                                         parent->second.hwnd.get(), nullptr, GetModuleHandleW(nullptr), nullptr);
            // When the panel cannot be made the entry stays empty and the next catch-up tries
            // again.
            if (!panel) continue;
            SetWindowLongPtrW(panel, GWLP_USERDATA, static_cast<LONG_PTR>(id));
            page.panel.reset(panel);
            page.input = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0,
                                         10, 10, panel, nullptr, GetModuleHandleW(nullptr), nullptr);
            SendMessageW(page.input, WM_SETFONT, reinterpret_cast<WPARAM>(mirror().font.get()), TRUE);
            // Replacing GWLP_WNDPROC lets Enter send the line; the previous procedure is kept for
            // everything else.
            page.inputProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(page.input, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(inputProc)));
            layoutPage(page);
            std::lock_guard lock(shared().mu);
            // The token is read from the preload once, when the panel is made.
            shared().tokens[id] = tokenFromPreload(v.preload);
        }
        if (page.url != v.url || page.zoom != v.zoom) repaint = true;
        page.url = v.url, page.zoom = v.zoom;
        {
            std::lock_guard lock(shared().mu);
            std::uint64_t generation = shared().generations[id];
            if (generation != page.generation) repaint = true;
            page.generation = generation;
        }
        // FALSE: no background erase, since paintPage fills the panel itself.
        if (repaint) InvalidateRect(page.panel.get(), nullptr, FALSE);
    }
}

void catchUp() {
    // Nothing is done unless something marked the mirror stale; the flag is cleared first, so a
    // change during this work marks it again.
    if (!stale.exchange(false)) return;
    // The whole model is copied inside with(), so the work below, which sends window messages and
    // may raise events, runs on the copy.
    ModelState s = Model::instance().with([](ModelState& state) { return state; });
    for (auto it = mirror().windows.begin(); it != mirror().windows.end();) {
        auto w = s.windows.find(it->first);
        // A closed or removed window loses its pages first, then its real window, destroyed under
        // Applying so nothing is fed back.
        if (w == s.windows.end() || w->second.closed) {
            for (auto p = mirror().pages.begin(); p != mirror().pages.end();) {
                p = p->second.window == it->first ? mirror().pages.erase(p) : std::next(p);
            }
            Applying applying;
            it = mirror().windows.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, w] : s.windows) {
        if (w.closed) continue;
        auto m = mirror().windows.find(id);
        if (m == mirror().windows.end()) createWindowMirror(id, w);
        else applyWindow(w, m->second);
    }
    // Pages follow windows, since a panel needs its window's real window as parent.
    syncPages(s);
    for (auto it = mirror().trays.begin(); it != mirror().trays.end();) {
        if (s.trays.count(it->first)) {
            ++it;
            continue;
        }
        removeTray(it->first, it->second);
        it = mirror().trays.erase(it);
    }
    // Balloons go last, so a tray added in this same catch-up can already carry them.
    for (const auto& [id, t] : s.trays) syncTray(id, t);
    showPendingBalloons();
}

LRESULT CALLBACK hiddenProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case kWakeMessage:
        // Cleared before the work, so a change made by that work posts a new wake.
        wakePosted = false;
        // Also inside a modal loop (a menu, a drag): work handed to the loop
        // and model changes go on.
        Loop::instance().runPending();
        catchUp();
        return 0;
    case kTrayMessage:
        // Any of these on the icon opens its menu; wp is the icon's uID, the tray's model id.
        if (lp == WM_RBUTTONUP || lp == WM_LBUTTONUP || lp == WM_CONTEXTMENU) openTrayMenu(static_cast<std::uint32_t>(wp));
        return 0;
    case WM_ENTERIDLE:
        // The menu's modal loop sends WM_ENTERIDLE once it waits for input, which is how menu_open
        // learns the menu is up; menuTray tells a tray menu from any other.
        if (wp == MSGF_MENU && mirror().menuTray != 0) menuShown = true;
        return 0;
    case kOpenMenuMessage:
        openTrayMenu(static_cast<std::uint32_t>(wp));
        return 0;
    case kPickMessage: {
        // The posted string is owned from here on and freed when this handler returns, whether or
        // not a menu is open.
        std::unique_ptr<std::string> action(reinterpret_cast<std::string*>(lp));
        if (mirror().menuTray != 0) {
            // EndMenu makes TrackPopupMenu return 0, and openTrayMenu then chooses by this action.
            mirror().picked = *action;
            EndMenu();
        }
        return 0;
    }
    case kTypeMessage: {
        auto* line = reinterpret_cast<std::string*>(lp);
        auto it = mirror().pages.find(static_cast<std::uint32_t>(wp));
        if (it != mirror().pages.end()) {
            // The line goes into the input and is then sent as if Enter were pressed; a line for a
            // view without a panel is dropped.
            SetWindowTextW(it->second.input, widen(*line).c_str());
            sendTyped(it->first, it->second);
        }
        delete line;
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class Pump : public Waiter {
public:
    void wait() override {
        // Catching up before and after the wait carries both the changes that woke the loop and
        // those made by dispatched messages to the real windows.
        catchUp();
        // Blocks until input or a posted message arrives; MWMO_INPUTAVAILABLE also returns for
        // input already in the queue.
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A WM_QUIT ends nothing here; the event loop decides when to stop.
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        catchUp();
    }
    void wake() override { postWake(); }
};

void registerClasses() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window{};
window.cbSize = sizeof window;
    window.lpfnWndProc = windowProc;
    window.hInstance = instance;
    window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    window.lpszClassName = kWindowClass;
    RegisterClassExW(&window);
    WNDCLASSEXW page{};
page.cbSize = sizeof page;
    page.lpfnWndProc = pageProc;
    page.hInstance = instance;
    page.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    page.lpszClassName = kPageClass;
    RegisterClassExW(&page);
    WNDCLASSEXW hidden{};
hidden.cbSize = sizeof hidden;
    hidden.lpfnWndProc = hiddenProc;
    hidden.hInstance = instance;
    hidden.lpszClassName = kHiddenClass;
    RegisterClassExW(&hidden);
}

std::vector<Monitor> monitors() {
    std::vector<Monitor> out;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM param) -> BOOL {
            MONITORINFO info{};
info.cbSize = sizeof info;
            // A monitor whose information cannot be read is skipped and enumeration goes on.
            if (!GetMonitorInfoW(monitor, &info)) return TRUE;
            auto rect = [](const RECT& r) { return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; };
            // Every monitor reports scale 1.
            reinterpret_cast<std::vector<Monitor>*>(param)->push_back(
                Monitor{rect(info.rcMonitor), rect(info.rcWork), (info.dwFlags & MONITORINFOF_PRIMARY) != 0, 1});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

struct DisplayTexts {
    std::string primary, all;
};

const DisplayTexts& displayTexts() {
    // Read once: the texts handed out must stay valid for the process's life.
    static const DisplayTexts texts = [] {
        // Monitors are read at first use only; later changes to the screens do not show in the
        // reports.
        std::vector<Monitor> found = monitors();
        return DisplayTexts{primaryDisplayJson(found), displaysJson(found)};
    }();
    return texts;
}

}  // namespace

bool enabled() {
    // Read once; only the exact value 1 turns the mode on, so "true" or "01" leave it off.
    static const bool on = [] {
        const char* value = std::getenv("OV_STANDIN_VISIBLE");
        return value && std::string_view(value) == "1";
    }();
    return on;
}

void modelChanged() {
    if (!enabled()) return;
    stale = true;
    postWake();
}

void noteMessage(std::uint32_t view, Direction direction, std::string_view road, std::string_view text) {
    if (!enabled()) return;
    {
        std::lock_guard lock(shared().mu);
        // The view's token is masked before the line is stored, so neither the panel nor
        // panelLines shows it.
        std::vector<std::string> secrets{shared().tokens[view]};
        std::string line = direction == Direction::ToHost ? "page -> host (" : "host -> page (";
        line += road;
        line += "): ";
        line += redact(std::string(text), secrets);
        auto& list = shared().messages[view];
        // With 14 kept, the fifteenth message drops the oldest.
        list.push_back(std::move(line));
        while (list.size() > kShownMessages) list.pop_front();
        ++shared().generations[view];
    }
    modelChanged();
}

void showBalloon(std::string_view title, std::string_view body) {
    if (!enabled()) return;
    {
        std::lock_guard lock(shared().mu);
        shared().balloons.emplace_back(title, body);
    }
    modelChanged();
}

const char* primaryDisplay() { return enabled() ? displayTexts().primary.c_str() : nullptr; }
const char* allDisplays() { return enabled() ? displayTexts().all.c_str() : nullptr; }

Waiter* waiter() {
    if (!enabled()) return nullptr;
    static Pump* pump = nullptr;
    if (!pump) {
        // Created on the first loop's thread, which then owns every real
        // window of the mirror.
        registerClasses();
        NONCLIENTMETRICSW metrics{};
metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        mirror().font.reset(CreateFontIndirectW(&metrics.lfMessageFont));
        mirror().hidden.reset(CreateWindowExW(0, kHiddenClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                              GetModuleHandleW(nullptr), nullptr));
        // The hidden window is published last, so other threads start posting only once the
        // classes and font are in place.
        hiddenWindow = mirror().hidden.get();
        pump = new Pump;
    }
    return pump;
}

bool openMenu(std::uint32_t tray) {
    HWND hidden = hiddenWindow.load();
    // The tray id rides in wp; false before the loop pumps or when posting fails.
    return hidden && PostMessageW(hidden, kOpenMenuMessage, tray, 0);
}

namespace {

bool postOwned(UINT message, WPARAM wp, std::string text) {
    HWND hidden = hiddenWindow.load();
    if (!hidden) return false;
    // The text rides in lParam as a heap string; the unique_ptr frees it when posting fails, and
    // the handler frees it otherwise.
    auto owned = std::make_unique<std::string>(std::move(text));
    if (!PostMessageW(hidden, message, wp, reinterpret_cast<LPARAM>(owned.get()))) return false;
    owned.release();  // the loop thread's handler takes it
    return true;
}

}  // namespace

// True from the menu's first idle until TrackPopupMenu returns.
bool menuOpen() { return menuShown; }

bool pickMenu(std::string action) { return postOwned(kPickMessage, 0, std::move(action)); }

bool typeLine(std::uint32_t view, std::string line) { return postOwned(kTypeMessage, view, std::move(line)); }

std::optional<Frames> frames(std::uint32_t window) {
    // A loop that pumped once but stopped leaves hiddenWindow set, so running is checked too.
    std::optional<Frames> out;
    // The mirror is the loop thread's: without a running loop there is none.
    if (!hiddenWindow.load() || !Loop::instance().info().running) return out;
    Loop::instance().runOnLoop([&] {
        // Marking stale forces a full catch-up first, so the frames reported follow the model's
        // latest changes.
        stale = true;
        catchUp();
        auto it = mirror().windows.find(window);
        if (it == mirror().windows.end() || !IsWindowVisible(it->second.hwnd.get())) return;
        // Painted now, so that a picture taken next shows it.
        RedrawWindow(it->second.hwnd.get(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Frames f;
        RECT r{};
        GetWindowRect(it->second.hwnd.get(), &r);
        f.x = r.left, f.y = r.top, f.width = r.right - r.left, f.height = r.bottom - r.top;
        POINT origin{0, 0};
        ClientToScreen(it->second.hwnd.get(), &origin);
        // Caption height is the distance from the frame's top to the client area's top, border
        // included.
        f.captionHeight = origin.y - r.top;
        for (const auto& [view, page] : mirror().pages) {
            if (page.window != window || !page.panel) continue;
            RECT p{};
            GetWindowRect(page.panel.get(), &p);
            f.hasPage = true;
            // Only the first panel of the window in id order is reported; addressHeight is the
            // band's fixed height, not a measurement.
            f.pageX = p.left, f.pageY = p.top, f.pageWidth = p.right - p.left, f.addressHeight = kAddressBand;
            break;
        }
        out = f;
    });
    return out;
}

std::vector<std::string> panelLines(std::uint32_t view) {
    // Lines are copied under the lock; a view with no messages gives an empty list.
    std::lock_guard lock(shared().mu);
    auto it = shared().messages.find(view);
    if (it == shared().messages.end()) return {};
    return {it->second.begin(), it->second.end()};
}

}  // namespace ov::standin::visible
