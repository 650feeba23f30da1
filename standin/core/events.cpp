/*
 * Turns a named event and its token arguments into a call of a callback stored in the model. Each
 * kind in the table parses its arguments with ArgReader, looks up its record under the model lock,
 * applies the model change, and returns a Prepared holding the callback call and an optional
 * follow-up. raiseEvent then runs both on the thread that the mode picks. raiseDuringCall sends
 * scripted events through the same path from inside a creating call and keeps their reply lines.
 * closeWindowFromCore posts a close to the loop without waiting.
 */
#include "events.h"

#include <functional>
#include <mutex>
#include <thread>

#include "loop.h"
#include "model.h"
#include "script.h"
#include "tokens.h"
#include "visible.h"

namespace ov::standin {

// Names must match exactly; anything else, including an empty name, gives nullopt so the caller
// can reject it.
std::optional<RaiseMode> parseRaiseMode(std::string_view name) {
    if (name == "loop") return RaiseMode::Loop;
    if (name == "caller") return RaiseMode::Caller;
    if (name == "thread") return RaiseMode::Thread;
    return std::nullopt;
}

namespace {

using Args = std::vector<std::string_view>;

// An event made ready to raise: `call` runs the callback and returns the reply
// fields; `after` runs next on the same thread.
struct Prepared {
    // When it is set and call is empty, the event failed. When it is set alongside after, as for a
    // window-close with no callback, the close still happens but reports this error.
    std::string error;
    std::function<std::vector<std::string>()> call;
    std::function<void()> after;
};

// A Prepared with neither call nor after, which raiseEvent reports as not ok without raising
// anything.
Prepared failure(std::string text) { return Prepared{std::move(text), nullptr, nullptr}; }

// Text arguments keep their storage in the closure that passes them on.
struct Text {
    // Defaults to null, so a failed read yields a null pointer from get.
    bool isNull = true;
    std::string value;
    const char* get() const { return isNull ? nullptr : value.c_str(); }
};

// Reads positional arguments and sets bad instead of failing on a missing or unparsable one;
// callers read every field first and check bad once.
struct ArgReader {
    const Args& args;
    bool bad = false;

    std::uint32_t u32(std::size_t i) { return read(parseU32, i); }
    double f64(std::size_t i) { return read(parseDouble, i); }
    Text text(std::size_t i) {
        // An index past the end counts as bad, the same as a token that fails to parse.
        std::optional<Token> t = i < args.size() ? parseToken(args[i]) : std::nullopt;
        if (!t) {
            bad = true;
            return {};
        }
        return Text{t->isNull, t->text};
    }

private:
    template <class Parse>
    auto read(Parse parse, std::size_t i) -> typename decltype(parse(std::string_view()))::value_type {
        auto value = i < args.size() ? parse(args[i]) : std::nullopt;
        if (!value) bad = true;
        // The 0 is only a placeholder, used until bad is checked.
        return value.value_or(0);
    }
};

// Looks the window up, applies `change` to it under the model lock, and takes
// the callback that `pick` chooses.
template <class Callback, class Change, class Pick>
Prepared onWindow(std::uint32_t id, Change change, Pick pick, std::function<void(Callback)> invoke) {
    // change and pick run inside the same model lock, so the callback is picked from the record
    // after the change; the callback itself runs later, outside the lock.
    Callback cb = nullptr;
    bool known = Model::instance().with([&](ModelState& s) {
        WindowRecord* w = s.window(id);
        if (!w) return false;
        change(s, *w);
        cb = pick(*w);
        return true;
    });
    if (!known) return failure("unknown window");
    // The window change has already been applied, even though no callback runs.
    if (!cb) return Prepared{"no callback", nullptr, nullptr};
    return Prepared{{}, [cb, invoke] { invoke(cb); return std::vector<std::string>{}; }, nullptr};
}

auto noChange = [](ModelState&, WindowRecord&) {};

// Whether this close ends the loop is decided here, with the window closed:
// decided later, on the loop, a window closed in the meantime would already
// count as gone and stop the loop before its own close event is raised.
Prepared windowClose(std::uint32_t id, bool* wasOpen) {
    standin_window_cb cb = nullptr;
    bool open = false;
    bool last = false;
    bool known = Model::instance().with([&](ModelState& s) {
        WindowRecord* w = s.window(id);
        if (!w) return false;
        // open records whether this event is the one that closes the window; closing an already
        // closed window leaves open false, so after is not set and the loop is not stopped again.
        open = !w->closed;
        w->closed = true;
        w->visible = false;
        w->focused = false;
        cb = w->close;
        // anyWindowOpen is checked after this window is marked closed, so last is true only when
        // it was the final open window and the app asks to exit then.
        last = open && s.app.exitOnLastWindowClosed && !s.anyWindowOpen();
        return true;
    });
    if (wasOpen) *wasOpen = open;
    if (!known) return failure("unknown window");
    Prepared p;
    if (cb) p.call = [cb, id] { cb(id); return std::vector<std::string>{}; };
    else p.error = "no callback";
    // after is set even when no callback exists, so closing the final window still stops the loop.
    if (open) p.after = [last] {
        if (last) Loop::instance().stopIfRunning();
    };
    return p;
}

template <class Callback>
Prepared onWebview(std::uint32_t id, Callback WebviewRecord::*member, std::function<std::vector<std::string>(Callback)> invoke) {
    Callback cb = nullptr;
    bool known = Model::instance().with([&](ModelState& s) {
        WebviewRecord* v = s.webview(id);
        if (v) cb = v->*member;
        return v != nullptr;
    });
    if (!known) return failure("unknown webview");
    if (!cb) return failure("no callback");
    return Prepared{{}, [cb, invoke] { return invoke(cb); }, nullptr};
}

Prepared webviewMessage(const Args& a, standin_webview_message_cb WebviewRecord::*member) {
    ArgReader r{a};
    auto view = r.u32(0);
    auto message = r.text(1);
    if (r.bad) return failure("bad arguments");
    // Only host-bridge messages are noted to the visible mode, before the callback runs; a null
    // message is noted as empty text.
    const bool request = member == &WebviewRecord::hostBridge;
    return onWebview<standin_webview_message_cb>(
        view, member, [view, message, request](standin_webview_message_cb cb) {
            if (request) visible::noteMessage(view, visible::Direction::ToHost, "host-bridge", message.value);
            cb(view, message.get());
            return std::vector<std::string>{};
        });
}

template <class Callback>
Prepared appEvent(Callback AppRecord::*member, std::function<void(Callback)> invoke) {
    // App callbacks need no id, so there is no unknown-record case and only a missing callback
    // fails.
    Callback cb = Model::instance().with([&](ModelState& s) { return s.app.*member; });
    if (!cb) return failure("no callback");
    return Prepared{{}, [cb, invoke] { invoke(cb); return std::vector<std::string>{}; }, nullptr};
}

// A window event that carries only the window id.
Prepared plainWindowEvent(const Args& a, standin_window_cb WindowRecord::*member,
                          void (*change)(ModelState&, WindowRecord&)) {
    ArgReader r{a};
    auto id = r.u32(0);
    if (r.bad) return failure("bad arguments");
    return onWindow<standin_window_cb>(
        id, change, [member](WindowRecord& w) { return w.*member; },
        [id](standin_window_cb cb) { cb(id); });
}

struct Kind {
    const char* name;
    std::function<Prepared(const Args&)> prepare;
};

// Built once on first use; raiseEvent scans it in order by exact name.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> table = {
        {"window-close",
         [](const Args& a) {
             ArgReader r{a};
             auto id = r.u32(0);
             return r.bad ? failure("bad arguments") : windowClose(id, nullptr);
         }},
        {"window-should-close", [](const Args& a) { return plainWindowEvent(a, &WindowRecord::shouldClose, noChange); }},
        {"window-focus",
         [](const Args& a) {
             return plainWindowEvent(a, &WindowRecord::focus, [](ModelState& s, WindowRecord& w) {
                 // Focusing one window clears focused on every other, so this window is the only
                 // focused one after the event.
                 for (auto& [id, other] : s.windows) other.focused = false;
                 w.focused = true;
             });
         }},
        {"window-blur",
         [](const Args& a) {
             return plainWindowEvent(a, &WindowRecord::blur, [](ModelState&, WindowRecord& w) { w.focused = false; });
         }},
        {"window-move",
         [](const Args& a) {
             ArgReader r{a};
             auto id = r.u32(0);
             double x = r.f64(1), y = r.f64(2);
             if (r.bad) return failure("bad arguments");
             return onWindow<standin_window_move_cb>(
                 id, [x, y](ModelState&, WindowRecord& w) { w.x = x, w.y = y; },
                 [](WindowRecord& w) { return w.move; }, [id, x, y](standin_window_move_cb cb) { cb(id, x, y); });
         }},
        {"window-resize",
         [](const Args& a) {
             ArgReader r{a};
             auto id = r.u32(0);
             double x = r.f64(1), y = r.f64(2), wd = r.f64(3), ht = r.f64(4);
             if (r.bad) return failure("bad arguments");
             return onWindow<standin_window_resize_cb>(
                 id, [=](ModelState&, WindowRecord& w) { w.x = x, w.y = y, w.width = wd, w.height = ht; },
                 [](WindowRecord& w) { return w.resize; },
                 [=](standin_window_resize_cb cb) { cb(id, x, y, wd, ht); });
         }},
        {"window-key",
         [](const Args& a) {
             ArgReader r{a};
             auto id = r.u32(0);
             auto k1 = r.u32(1), k2 = r.u32(2), k3 = r.u32(3), k4 = r.u32(4);
             if (r.bad) return failure("bad arguments");
             return onWindow<standin_window_key_cb>(
                 id, noChange, [](WindowRecord& w) { return w.key; },
                 [=](standin_window_key_cb cb) { cb(id, k1, k2, k3, k4); });
         }},
        {"navigation",
         [](const Args& a) {
             ArgReader r{a};
             auto view = r.u32(0);
             auto url = r.text(1);
             if (r.bad) return failure("bad arguments");
             return onWebview<standin_navigation_cb>(
                 view, &WebviewRecord::decideNavigation, [view, url](standin_navigation_cb cb) {
                     // The callback's verdict is widened to uint64 and returned as the reply's one
                     // field.
                     return std::vector<std::string>{numberToken(std::uint64_t{cb(view, url.get())})};
                 });
         }},
        {"webview-event",
         [](const Args& a) {
             ArgReader r{a};
             auto view = r.u32(0);
             auto name = r.text(1), detail = r.text(2);
             if (r.bad) return failure("bad arguments");
             // A navigation moves the web view to its new address first, as
             // a core's would be before it tells the host.
             std::string event = name.get() ? name.get() : "", address = detail.get() ? detail.get() : "";
             // A detail that starts with { is not treated as an address, and the url is left
             // unchanged.
             if ((event == "did-navigate" || event == "did-commit-navigation") && !address.empty() &&
                 address.front() != '{') {
                 // An unknown view is ignored here and fails in onWebview below.
                 Model::instance().with([&](ModelState& s) {
                     if (WebviewRecord* v = s.webview(view)) v->url = address;
                 });
             }
             return onWebview<standin_webview_event_cb>(
                 view, &WebviewRecord::event, [view, name, detail](standin_webview_event_cb cb) {
                     cb(view, name.get(), detail.get());
                     return std::vector<std::string>{};
                 });
         }},
        {"event-bridge", [](const Args& a) { return webviewMessage(a, &WebviewRecord::eventBridge); }},
        {"host-bridge", [](const Args& a) { return webviewMessage(a, &WebviewRecord::hostBridge); }},
        {"internal-bridge", [](const Args& a) { return webviewMessage(a, &WebviewRecord::internalBridge); }},
        {"tray",
         [](const Args& a) {
             ArgReader r{a};
             auto tray = r.u32(0);
             auto action = r.text(1);
             if (r.bad) return failure("bad arguments");
             // An id that names no tray (a test checking what the system does
             // with a stray id) goes through the newest tray's callback.
             standin_tray_cb cb = Model::instance().with([&](ModelState& s) -> standin_tray_cb {
                 if (TrayRecord* t = s.tray(tray)) return t->handler;
                 // With no trays at all, the event fails with no callback.
                 return s.trays.empty() ? nullptr : s.trays.rbegin()->second.handler;
             });
             if (!cb) return failure("no callback");
             return Prepared{{}, [cb, tray, action] { cb(tray, action.get()); return std::vector<std::string>{}; }, nullptr};
         }},
        {"url-open",
         [](const Args& a) {
             ArgReader r{a};
             auto url = r.text(0);
             if (r.bad) return failure("bad arguments");
             return appEvent<standin_url_cb>(&AppRecord::urlOpen, [url](standin_url_cb cb) { cb(url.get()); });
         }},
        {"app-reopen",
         [](const Args&) { return appEvent<standin_app_cb>(&AppRecord::appReopen, [](standin_app_cb cb) { cb(); }); }},
        {"quit",
         [](const Args&) {
             return appEvent<standin_app_cb>(&AppRecord::quitRequested, [](standin_app_cb cb) { cb(); });
         }},
    };
    return table;
}

// Thread mode joins at once, so the caller still waits for the callback.
void raiseOn(RaiseMode mode, const std::function<void()>& work) {
    switch (mode) {
    case RaiseMode::Loop: Loop::instance().runOnLoop(work); break;
    case RaiseMode::Caller: work(); break;
    case RaiseMode::Thread: std::thread(work).join(); break;
    }
}

}  // namespace

RaiseOutcome raiseEvent(RaiseMode mode, std::string_view kind, const std::vector<std::string_view>& args) {
    for (const Kind& k : kinds()) {
        if (kind != k.name) continue;
        // Only the first table entry with this name is used.
        Prepared p = k.prepare(args);
        if (!p.call && !p.after) return RaiseOutcome{false, p.error, {}};
        // ok is false whenever error is set, even though call or after still runs, as for a
        // window-close with no callback.
        RaiseOutcome outcome{p.error.empty(), p.error, {}};
        // The lambda captures outcome and p by reference; in the Caller and Thread cases it
        // finishes before raiseOn returns.
        raiseOn(mode, [&] {
            if (p.call) outcome.fields = p.call();
            if (p.after) p.after();
        });
        return outcome;
    }
    return RaiseOutcome{false, "unknown event kind", {}};
}

namespace {

struct DuringReplies {
    std::mutex mu;  // guards lines
    std::vector<std::string> lines;
};

DuringReplies& duringState() {
    static DuringReplies* state = new DuringReplies;
    return *state;
}

}  // namespace

void raiseDuringCall(std::string_view name, std::uint32_t id) {
    // When no event is scripted for name, nothing is raised.
    auto during = Script::instance().takeDuring(name);
    if (!during) return;
    const std::string newId = numberToken(std::uint64_t{id});
    std::vector<std::string_view> args;
    // An argument spelled new becomes the new id as a number token; e.g. after createTray makes
    // tray 7, scripted args new click are raised as 7 click.
    for (const auto& a : during->args) args.push_back(a == "new" ? std::string_view(newId) : std::string_view(a));
    RaiseOutcome outcome = raiseEvent(RaiseMode::Caller, during->kind, args);
    // Each reply is ok, or err followed by the quoted error, and then every field after its own
    // tab; e.g. a navigation verdict gives ok, a tab, then its number token.
    std::string line = outcome.ok ? "ok" : "err\t" + quote(outcome.error);
    for (const auto& f : outcome.fields) line += '\t' + f;
    std::lock_guard lock(duringState().mu);
    duringState().lines.push_back(std::move(line));
}

std::vector<std::string> duringReplies() {
    std::lock_guard lock(duringState().mu);
    return duringState().lines;
}

void clearDuringReplies() {
    std::lock_guard lock(duringState().mu);
    duringState().lines.clear();
}

void closeWindowFromCore(std::uint32_t window) {
    bool wasOpen = false;
    Prepared p = windowClose(window, &wasOpen);
    // An unknown or already closed window leaves wasOpen false, so nothing is posted.
    if (!wasOpen) return;
    // call and after are moved into the loop task, so the close callback and any loop stop run
    // there later, in that order.
    Loop::instance().post([call = std::move(p.call), after = std::move(p.after)] {
        if (call) call();
        if (after) after();
    });
}

}  // namespace ov::standin
