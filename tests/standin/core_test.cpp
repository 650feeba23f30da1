// The stand-in core in process: journal, scripted results and failures, the
// event loop, raised events and the model.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <windows.h>

#include "core_fixture.h"
#include "tokens.h"

using namespace ov::test;
using ov::standin::numberToken;
using ov::standin::textToken;

namespace {

// What the callbacks of a test saw, and on which thread.
struct Seen {
    // Guards events and threads, which callbacks fill from the loop thread or raiser threads;
    // tests lock it before reading.
    std::mutex mu;
    std::vector<std::string> events;
    std::vector<DWORD> threads;

    void add(std::string event) {
        std::lock_guard lock(mu);
        events.push_back(std::move(event));
        // The thread id is stored at the same index as its event, so the two vectors stay paired.
        threads.push_back(GetCurrentThreadId());
    }
    void clear() {
        std::lock_guard lock(mu);
        events.clear();
        threads.clear();
    }
};
// Global because the callbacks are plain function pointers with no context argument.
Seen seen;

// Each helper prefixes a space and formats with the same tokens as the journal, so a recorded move
// reads, for example, "window-move 3 -5 7.25".
std::string n(double v) { return " " + numberToken(v); }
std::string t(const char* s) { return " " + textToken(s); }

void onClose(uint32_t w) { seen.add("window-close" + n(w)); }
void onShouldClose(uint32_t w) { seen.add("window-should-close" + n(w)); }
void onFocus(uint32_t w) { seen.add("window-focus" + n(w)); }
void onBlur(uint32_t w) { seen.add("window-blur" + n(w)); }
void onMove(uint32_t w, double x, double y) { seen.add("window-move" + n(w) + n(x) + n(y)); }
void onResize(uint32_t w, double x, double y, double wd, double ht) {
    seen.add("window-resize" + n(w) + n(x) + n(y) + n(wd) + n(ht));
}
void onKey(uint32_t w, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    seen.add("window-key" + n(w) + n(a) + n(b) + n(c) + n(d));
}
uint32_t onNavigation(uint32_t v, const char* url) {
    seen.add("navigation" + n(v) + t(url));
    // Returns 7 so the tests can see the callback's result come back as the raise reply's field.
    return 7;
}
void onEvent(uint32_t v, const char* name, const char* detail) { seen.add("webview-event" + n(v) + t(name) + t(detail)); }
void onEventBridge(uint32_t v, const char* m) { seen.add("event-bridge" + n(v) + t(m)); }
void onHostBridge(uint32_t v, const char* m) { seen.add("host-bridge" + n(v) + t(m)); }
void onInternalBridge(uint32_t v, const char* m) { seen.add("internal-bridge" + n(v) + t(m)); }
void onTray(uint32_t tray, const char* action) { seen.add("tray" + n(tray) + t(action)); }
void onURLOpen(const char* url) { seen.add("url-open" + t(url)); }
void onReopen() { seen.add("app-reopen"); }
// Stops the loop from inside a callback, which lets a raised quit end a loop that runs on the
// test's own thread.
void onQuitStops() {
    seen.add("quit");
    CORE(stopEventLoop)();
}

// Runs the event loop on a thread of its own for the life of the object.
class LoopThread {
public:
    // The loop thread records its id and then runs the core's loop. The constructor waits for the
    // loop to be running, so raises made afterwards find a loop.
    explicit LoopThread(Standin& standin) {
        thread_ = std::thread([this] {
            tid_ = GetCurrentThreadId();
            status_ = CORE(electrobun_core_run_main_thread)("id", "name", "dev", 0);
        });
        standin.waitForLoop();
    }
    ~LoopThread() { join(); }
    // Stops the loop before joining, since the loop would otherwise keep running; it returns the
    // loop's status.
    int32_t join() {
        if (thread_.joinable()) {
            CORE(stopEventLoop)();
            thread_.join();
        }
        return status_;
    }
    // Waits for the loop to return by itself.
    int32_t ended() {
        if (thread_.joinable()) thread_.join();
        return status_;
    }
    DWORD tid() const { return tid_; }

private:
    std::thread thread_;
    DWORD tid_ = 0;
    // -1 until the loop returns and its status replaces it.
    int32_t status_ = -1;
};

}  // namespace

// The journal writes numbers in shortest form (1e300 becomes 1e+300), a null pointer as null,
// bools as 1 or 0, texts quoted with escapes, and a set callback as cb. text and isNull read an
// argument back unescaped.
TEST_F(CoreTest, JournalShowsEveryArgumentByItsType) {
    CORE(createWindow)(1.5, -2, 800, 1e300, 30, nullptr, true, "a\tb\"c\\\n", false, true, false, 0.1, 0, onClose,
                       nullptr, nullptr, nullptr, nullptr, nullptr, onShouldClose);
    auto calls = standin->calls("createWindow");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(ov::standin::joinFields(calls[0].args),
              "1.5\t-2\t800\t1e+300\t30\tnull\t1\t\"a\\tb\\\"c\\\\\\n\"\t0\t1\t0\t0.1\t0\tcb\tnull\tnull\tnull\tnull\tnull\tcb");
    EXPECT_EQ(calls[0].text(7), "a\tb\"c\\\n");
    EXPECT_TRUE(calls[0].isNull(5));
}

TEST_F(CoreTest, JournalShowsOutCellsAndTheTextsGivenBack) {
    double x = 0;
    // Out pointers are journalled only as ptr or null, not by their contents.
    CORE(getWindowFrame)(1, &x, nullptr, &x, nullptr);
    standin->queueHostMessage(5, "hello");
    uint32_t view = 0;
    const char* message = CORE(popNextQueuedHostMessage)(&view);
    CORE(freeCoreString)(message);
    // The second free of the same pointer, and the free of null, are journalled as unknown and
    // null rather than as the text.
    CORE(freeCoreString)(message);
    CORE(freeCoreString)(nullptr);
    std::vector<std::string> lines;
    for (const auto& call : standin->journal()) lines.push_back(call.name + " " + ov::standin::joinFields(call.args));
    EXPECT_EQ(lines, (std::vector<std::string>{"getWindowFrame 1\tptr\tnull\tptr\tnull", "popNextQueuedHostMessage ptr",
                                               "freeCoreString \"hello\"", "freeCoreString unknown",
                                               "freeCoreString null"}));
}

// failNext takes effect on the next call of that name only; calls of other names neither consume
// nor report it. The error stays readable until the next core call.
TEST_F(CoreTest, ChosenFailureIsReportedAfterItsCallOnly) {
    uint32_t w = newWindow();
    standin->failNext("setWindowTitle", "no title today");
    CORE(isWindowVisible)(w);
    EXPECT_EQ(lastError(), "");
    // The failed call leaves the title as "t", and the call after it clears the error.
    CORE(setWindowTitle)(w, "first");
    EXPECT_EQ(lastError(), "no title today");
    EXPECT_EQ(lastError(), "no title today") << "reading the error is no call that clears it";
    EXPECT_EQ(standin->window(w).text("title"), "t") << "a failed command changes nothing";
    CORE(setWindowTitle)(w, "second");
    EXPECT_EQ(lastError(), "");
    EXPECT_EQ(standin->window(w).text("title"), "second");
}

// A failed create returns 0 and makes nothing. A scripted zero id also makes nothing, but leaves
// the error empty. A scripted id of 4242 becomes the new window's real id.
TEST_F(CoreTest, FailedCreatingCallsMakeNothing) {
    standin->failNext("createWindow", "no window");
    EXPECT_EQ(newWindow(), 0u);
    EXPECT_EQ(lastError(), "no window");
    standin->setResult("createTray", "0");
    EXPECT_EQ(CORE(createTray)("t", "i", false, 16, 16, onTray), 0u);
    EXPECT_EQ(lastError(), "") << "a zero result alone leaves the error empty";
    EXPECT_TRUE(standin->windows().empty());
    EXPECT_TRUE(standin->trays().empty());
    standin->setResult("createWindow", "4242");
    EXPECT_EQ(newWindow(), 4242u);
    EXPECT_TRUE(standin->window(4242).ok);
}

// The failure is consumed by the other thread's call, and only that thread sees the error. The
// failed stop leaves no stop pending.
TEST_F(CoreTest, LastErrorBelongsToTheCallingThread) {
    standin->failNext("stopEventLoop", "elsewhere");
    std::string other;
    std::thread([&] {
        CORE(stopEventLoop)();
        other = lastError();
    }).join();
    EXPECT_EQ(other, "elsewhere");
    EXPECT_EQ(lastError(), "");
    EXPECT_FALSE(standin->loop().stopPending) << "the failed stop did nothing";
}

// Two scripted answers for the same name are used in order, then the model answers, which reports
// the hidden window as invisible. The scripted "null" makes a pointer-returning function give
// nullptr.
TEST_F(CoreTest, ScriptedResultsAnswerInTurnThenTheModel) {
    uint32_t w = newWindow();
    standin->setResult("isWindowVisible", "0");
    standin->setResult("isWindowVisible", "1");
    standin->setResult("webviewGetPageZoom", "2.5");
    standin->setResult("electrobun_core_last_error", "null");
    standin->setResult("openExternal", "0");
    CORE(hideWindow)(w);
    EXPECT_FALSE(CORE(isWindowVisible)(w));
    EXPECT_TRUE(CORE(isWindowVisible)(w));
    EXPECT_FALSE(CORE(isWindowVisible)(w));
    EXPECT_EQ(CORE(webviewGetPageZoom)(99), 2.5);
    EXPECT_EQ(CORE(electrobun_core_last_error)(), nullptr);
    EXPECT_FALSE(CORE(openExternal)("https://example.test/"));
    EXPECT_TRUE(CORE(openExternal)("https://example.test/"));
}

// The loop runs on a thread other than the first one, so firstThread is false. When stopped, it
// returns the scripted status 3 instead of 0.
TEST_F(CoreTest, LoopStoppedFromAnotherThreadReturnsItsStatus) {
    standin->setResult("electrobun_core_run_main_thread", "3");
    LoopThread loop(*standin);
    auto info = standin->loop();
    EXPECT_TRUE(info.running);
    EXPECT_EQ(info.thread, loop.tid());
    EXPECT_FALSE(info.firstThread);
    EXPECT_EQ(loop.join(), 3);
    EXPECT_FALSE(standin->loop().running);
}

// The raiser waits for the loop before raising quit. onQuitStops then ends the loop from within,
// so the loop call returns 0 on this thread.
TEST_F(CoreTest, LoopStoppedFromInsideACallbackOnTheFirstThreadReturns) {
    CORE(setQuitRequestedHandler)(onQuitStops);
    seen.clear();
    bool raised = false;
    std::thread raiser([&] {
        standin->waitForLoop();
        raised = standin->raise("quit").ok;
    });
    // gtest runs tests on the process's first thread.
    EXPECT_EQ(CORE(electrobun_core_run_main_thread)("id", "name", "dev", 0), 0);
    raiser.join();
    EXPECT_TRUE(raised);
    auto info = standin->loop();
    EXPECT_TRUE(info.firstThread);
    EXPECT_EQ(info.thread, GetCurrentThreadId());
    // Exactly one callback ran, and on the loop's own thread, even though quit was raised from
    // another.
    ASSERT_EQ(seen.threads.size(), 1u);
    EXPECT_EQ(seen.threads[0], GetCurrentThreadId());
}

// A failed start returns 1 at once with the error set, and is not counted as a run.
TEST_F(CoreTest, LoopThatFailsToStartReturnsAtOnce) {
    const unsigned runs = standin->loop().runs;
    standin->failNext("electrobun_core_run_main_thread", "no display");
    EXPECT_EQ(CORE(electrobun_core_run_main_thread)("id", "name", "dev", 0), 1);
    EXPECT_EQ(lastError(), "no display");
    EXPECT_EQ(standin->loop().runs, runs);
}

// A stop with no loop running is kept pending. The next run consumes it and returns 0 at once.
TEST_F(CoreTest, StopBeforeTheLoopEndsTheNextRun) {
    CORE(stopEventLoop)();
    EXPECT_TRUE(standin->loop().stopPending);
    EXPECT_EQ(CORE(electrobun_core_run_main_thread)("id", "name", "dev", 0), 0);
    EXPECT_FALSE(standin->loop().stopPending);
}

// With no loop running, the first raise runs the callback on the caller's thread, which front()
// checks at the end. With a loop, "loop" runs it on the loop thread, "caller" on the raiser, and
// "thread" on a third thread.
TEST_F(CoreTest, EventsRunOnTheThreadTheTestChose) {
    uint32_t w = newWindow(nullptr, nullptr, onFocus);
    seen.clear();
    ASSERT_TRUE(standin->raise("window-focus", {std::to_string(w)}).ok) << "no loop: on the caller's thread";
    LoopThread loop(*standin);
    for (const char* mode : {"loop", "caller", "thread"}) {
        DWORD raiserId = 0;
        bool raised = false;
        std::thread([&] {
            raiserId = GetCurrentThreadId();
            raised = standin->raise("window-focus", {std::to_string(w)}, mode).ok;
        }).join();
        EXPECT_TRUE(raised) << mode;
        // Held while reading, since a callback run on another thread may still be appending.
        std::lock_guard lock(seen.mu);
        if (std::strcmp(mode, "loop") == 0) {
            EXPECT_EQ(seen.threads.back(), loop.tid());
        } else if (std::strcmp(mode, "caller") == 0) {
            EXPECT_EQ(seen.threads.back(), raiserId);
        } else {
            EXPECT_NE(seen.threads.back(), loop.tid());
            EXPECT_NE(seen.threads.back(), raiserId);
        }
    }
    EXPECT_EQ(seen.threads.front(), GetCurrentThreadId());
}

// Every raisable kind reaches its callback with its arguments formatted in full. For example,
// 4294967295 stays unsigned and a null URL arrives as null. window-close is last, so W stays open
// for the cases before it.
TEST_F(CoreTest, EveryCallbackKindGetsItsArguments) {
    uint32_t w = CORE(createWindow)(0, 0, 100, 100, 0, "default", false, "t", false, true, false, 0, 0, onClose, onMove,
                                    onResize, onFocus, onBlur, onKey, onShouldClose);
    uint32_t v = CORE(createWebview)(w, 0, "native", "u", 0, 0, 100, 100, true, "", onNavigation, onEvent,
                                     onEventBridge, onHostBridge, onInternalBridge, "", "", "", false, false, false,
                                     false);
    uint32_t tray = CORE(createTray)("t", "i", false, 16, 16, onTray);
    CORE(setURLOpenHandler)(onURLOpen);
    CORE(setAppReopenHandler)(onReopen);
    CORE(setQuitRequestedHandler)(onQuitStops);
    const std::string W = std::to_string(w), V = std::to_string(v), T = std::to_string(tray);
    struct Case {
        const char* kind;
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {"window-should-close", {W}, "window-should-close " + W},
        {"window-focus", {W}, "window-focus " + W},
        {"window-blur", {W}, "window-blur " + W},
        {"window-move", {W, "-5", "7.25"}, "window-move " + W + " -5 7.25"},
        {"window-resize", {W, "1", "2", "3", "4"}, "window-resize " + W + " 1 2 3 4"},
        {"window-key", {W, "1", "2", "3", "4294967295"}, "window-key " + W + " 1 2 3 4294967295"},
        {"navigation", {V, "null"}, "navigation " + V + " null"},
        {"webview-event", {V, quote("did-navigate"), quote("")}, "webview-event " + V + " \"did-navigate\" \"\""},
        {"event-bridge", {V, quote("e")}, "event-bridge " + V + " \"e\""},
        {"host-bridge", {V, quote("{\"a\":\"\\t\"}")}, "host-bridge " + V + " " + quote("{\"a\":\"\\t\"}")},
        {"internal-bridge", {V, quote("i")}, "internal-bridge " + V + " \"i\""},
        {"tray", {T, quote("tray:open")}, "tray " + T + " \"tray:open\""},
        {"tray", {"0", quote("tray:quit")}, "tray 0 \"tray:quit\""},
        {"url-open", {quote("ostrel-vane://x")}, "url-open \"ostrel-vane://x\""},
        {"app-reopen", {}, "app-reopen"},
        {"quit", {}, "quit"},
        {"window-close", {W}, "window-close " + W},
    };
    for (const auto& c : cases) {
        seen.clear();
        Reply reply = standin->raise(c.kind, c.args);
        EXPECT_TRUE(reply.ok) << c.kind << ": " << reply.error;
        std::lock_guard lock(seen.mu);
        EXPECT_EQ(seen.events, std::vector<std::string>{c.expected}) << c.kind;
    }
    // The navigation callback's return value of 7 comes back as the reply's only field.
    EXPECT_EQ(standin->raise("navigation", {V, quote("https://x/")}).fields, std::vector<std::string>{"7"});
}

// Each refusal reason has its own message. A missing callback, a wrong argument count, an unknown
// id and an unknown kind are each told apart.
TEST_F(CoreTest, EventsThatCannotBeRaisedAreRefused) {
    uint32_t w = newWindow(nullptr, onMove);
    struct Case {
        const char* kind;
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {"window-focus", {std::to_string(w)}, "no callback"},
        {"window-move", {"999999"}, "bad arguments"},
        {"window-move", {"999999", "1", "2"}, "unknown window"},
        {"navigation", {"999999", quote("u")}, "unknown webview"},
        {"quit", {}, "no callback"},
        {"tray", {"1", quote("tray:open")}, "no callback"},
        {"window-fly", {std::to_string(w)}, "unknown event kind"},
    };
    for (const auto& c : cases) {
        Reply reply = standin->raise(c.kind, c.args);
        EXPECT_FALSE(reply.ok) << c.kind;
        EXPECT_EQ(reply.error, c.error) << c.kind;
    }
}

TEST_F(CoreTest, WindowStateFollowsCommands) {
    using Op = void (*)(uint32_t);
    // The core's functions are bound as plain pointers so that each case can list its commands in
    // order.
    const Op minimize = CORE(minimizeWindow), restore = CORE(restoreWindow), maximize = CORE(maximizeWindow);
    const Op unmaximize = CORE(unmaximizeWindow), hide = CORE(hideWindow), activate = CORE(activateWindow);
    // A captureless lambda converts to Op, which adapts showWindow's extra argument.
    const Op show = [](uint32_t w) { CORE(showWindow)(w, false); };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        bool minimized, maximized, visible;
    };
    // Minimising keeps the maximised state, so a restore after it gives back the maximised window.
    // Maximising clears minimised, and activating a hidden window does not show it.
    const Case cases[] = {
        {"new", {}, false, false, true},
        {"minimised", {minimize}, true, false, true},
        {"restored from minimised", {minimize, restore}, false, false, true},
        {"maximised, minimised, restored", {maximize, minimize, restore}, false, true, true},
        {"maximised then restored", {maximize, restore}, false, false, true},
        {"maximised then unmaximised", {maximize, unmaximize}, false, false, true},
        {"maximised while minimised", {minimize, maximize}, false, true, true},
        {"hidden", {hide}, false, false, false},
        {"hidden then shown", {hide, show}, false, false, true},
        {"activated while hidden", {hide, activate}, false, false, false},
    };
    for (const auto& c : cases) {
        uint32_t w = newWindow();
        for (Op op : c.ops) op(w);
        EXPECT_EQ(CORE(isWindowMinimized)(w), c.minimized) << c.name;
        EXPECT_EQ(CORE(isWindowMaximized)(w), c.maximized) << c.name;
        EXPECT_EQ(CORE(isWindowVisible)(w), c.visible) << c.name;
    }
    // Created with its show flag off, so it starts invisible.
    uint32_t hidden = CORE(createWindow)(0, 0, 1, 1, 0, "hidden", false, "t", true, false, false, 0, 0, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(CORE(isWindowVisible)(hidden)) << "created without its show flag";
    uint32_t w = newWindow();
    CORE(setWindowFullScreen)(w, true);
    CORE(setWindowAlwaysOnTop)(w, true);
    CORE(setWindowVisibleOnAllWorkspaces)(w, true);
    EXPECT_TRUE(CORE(isWindowFullScreen)(w));
    EXPECT_TRUE(CORE(isWindowAlwaysOnTop)(w));
    EXPECT_TRUE(CORE(isWindowVisibleOnAllWorkspaces)(w));
    EXPECT_FALSE(CORE(isWindowFullScreen)(999999)) << "an unknown window answers false";
    CORE(activateWindow)(w);
    // Activating sets focused only on the activated window.
    EXPECT_TRUE(standin->window(w).flag("focused"));
    EXPECT_FALSE(standin->window(hidden).flag("focused"));
}

// The frame starts as the createWindow arguments 10, 20, 800, 600. The move sets x and y. The
// resize is refused for lack of a callback, yet the later read shows its 1, 2, 3, 4. setWindow
// then replaces the width alone.
TEST_F(CoreTest, WindowFrameFollowsMovesAndResizes) {
    uint32_t w = newWindow(nullptr, onMove);
    double x = -1, y = -1, width = -1, height = -1;
    CORE(getWindowFrame)(w, &x, &y, &width, &height);
    EXPECT_EQ((std::vector<double>{x, y, width, height}), (std::vector<double>{10, 20, 800, 600}));
    ASSERT_TRUE(standin->raise("window-move", {std::to_string(w), "-100", "5.5"}).ok);
    EXPECT_EQ(standin->raise("window-resize", {std::to_string(w), "1", "2", "3", "4"}).error, "no callback");
    ASSERT_TRUE(standin->setWindow(w, {"width=640"}).ok);
    CORE(getWindowFrame)(w, &x, &y, &width, &height);
    EXPECT_EQ((std::vector<double>{x, y, width, height}), (std::vector<double>{1, 2, 640, 4}));
    standin->failNext("getWindowFrame", "gone");
    x = -1;
    CORE(getWindowFrame)(w, &x, &y, &width, &height);
    // x keeps its -1, so a failed getWindowFrame writes no cell.
    EXPECT_EQ(x, -1) << "a failed call writes no cell";
}

// Closing an already closed window raises no second event. Closing the last open window ends the
// loop with status 0. Close callbacks run on the loop thread, and a closed window reports itself
// invisible.
TEST_F(CoreTest, ClosingTheLastWindowEndsTheLoopOnlyWhenAsked) {
    uint32_t first = newWindow(onClose), second = newWindow(onClose);
    seen.clear();
    LoopThread loop(*standin);
    CORE(closeWindow)(first);
    CORE(closeWindow)(first);
    EXPECT_TRUE(standin->loop().running) << "one window is still open";
    CORE(closeWindow)(second);
    EXPECT_EQ(loop.ended(), 0);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"window-close " + std::to_string(first),
                                                     "window-close " + std::to_string(second)}));
    EXPECT_EQ(seen.threads, (std::vector<DWORD>{loop.tid(), loop.tid()}));
    EXPECT_TRUE(standin->window(first).flag("closed"));
    EXPECT_FALSE(CORE(isWindowVisible)(first));

    // With exit on last window closed turned off, closing the only window leaves the loop running
    // until it is stopped.
    CORE(setExitOnLastWindowClosed)(false);
    uint32_t third = newWindow(onClose);
    LoopThread kept(*standin);
    ASSERT_TRUE(standin->raise("window-close", {std::to_string(third)}).ok);
    EXPECT_TRUE(standin->loop().running);
    EXPECT_EQ(kept.join(), 0);
}

// Each created object keeps the values passed to it. Ids are unique across windows, web views and
// trays. The allowed-protocols setting applies to the next web view only, and a web view never
// zoomed reports 1.0.
TEST_F(CoreTest, WebviewsAndTraysKeepWhatTheyWereGiven) {
    uint32_t w = newWindow();
    CORE(setNextWebviewAllowedProtocols)(false, true);
    uint32_t v = CORE(createWebview)(w, 0, "native", "https://a.test/", 0, 0, 10, 10, true, "persist:x", nullptr,
                                     nullptr, nullptr, onHostBridge, nullptr, "key", "preload", "", false, false, false,
                                     true);
    uint32_t second = CORE(createWebview)(w, 0, "native", "u", 0, 0, 1, 1, true, "", nullptr, nullptr, nullptr,
                                          nullptr, nullptr, "", "", "", false, false, false, false);
    uint32_t tray = CORE(createTray)("title", "tray.ico", true, 16, 16, nullptr);
    EXPECT_NE(w, 0u);
    EXPECT_EQ((std::set<uint32_t>{w, v, second, tray}).size(), 4u) << "ids of all kinds are distinct";
    CORE(webviewSetPageZoom)(v, 1.25);
    CORE(setWebviewNavigationRules)(v, "[\"^*\"]");
    CORE(webviewToggleDevTools)(v);
    CORE(webviewReload)(v);
    CORE(setTrayTitle)(tray, "3 unread");
    CORE(setTrayMenu)(tray, "[{\"action\":\"tray:quit\"}]");
    CORE(setTrayImage)(tray, "tray-light.ico");
    EXPECT_EQ(CORE(webviewGetPageZoom)(v), 1.25);
    EXPECT_EQ(CORE(webviewGetPageZoom)(second), 1.0);
    Reply view = standin->webview(v);
    EXPECT_EQ(view.text("navigation_rules"), "[\"^*\"]");
    EXPECT_EQ(view.value("dev_tools"), "1");
    EXPECT_EQ(view.value("reloads"), "1");
    EXPECT_EQ(view.value("host_bridge"), "cb");
    EXPECT_EQ(view.value("event"), "null");
    EXPECT_EQ(view.text("partition"), "persist:x");
    EXPECT_EQ(view.value("protocol1"), "0");
    EXPECT_EQ(view.value("protocol2"), "1");
    EXPECT_EQ(standin->webview(second).value("protocol2"), "0") << "the protocol setting served one web view";
    Reply t = standin->tray(tray);
    EXPECT_EQ(t.text("title"), "3 unread");
    EXPECT_EQ(t.text("menu"), "[{\"action\":\"tray:quit\"}]");
    EXPECT_EQ(t.text("image"), "tray-light.ico");
}

// Queued messages come out first in, first out, and each sets the view cell. An empty queue
// returns null without touching the cell. Of three frees, the repeated one is counted as bad.
TEST_F(CoreTest, PageMessagesComeOutInOrderAndGoBackOnce) {
    standin->queueHostMessage(3, "one");
    standin->queueHostMessage(4, "two\n");
    uint32_t view = 0;
    const char* first = CORE(popNextQueuedHostMessage)(&view);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "one");
    EXPECT_EQ(view, 3u);
    const char* second = CORE(popNextQueuedHostMessage)(&view);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "two\n");
    EXPECT_EQ(view, 4u);
    view = 77;
    EXPECT_EQ(CORE(popNextQueuedHostMessage)(&view), nullptr);
    EXPECT_EQ(view, 77u) << "an empty queue leaves the cell alone";
    CORE(freeCoreString)(first);
    CORE(freeCoreString)(second);
    CORE(freeCoreString)(second);
    Reply counts = standin->strings();
    EXPECT_EQ(counts.value("handed_out"), "2");
    EXPECT_EQ(counts.value("released"), "2");
    EXPECT_EQ(counts.value("bad"), "1");
}

// Replacing the displays leaves the earlier text intact, so an old pointer can still be read. A
// nullopt replacement makes getAllDisplays return null, and a failed call returns null with the
// error set.
TEST_F(CoreTest, DisplayTextsStayValidWhenReplaced) {
    const char* before = CORE(getPrimaryDisplay)();
    ASSERT_NE(before, nullptr);
    const std::string copy = before;
    EXPECT_NE(copy.find("\"isPrimary\":true"), std::string::npos);
    EXPECT_EQ(std::string(CORE(getAllDisplays)()), "[" + copy + "]");
    standin->setDisplays("{\"id\":2}", std::nullopt);
    EXPECT_STREQ(CORE(getPrimaryDisplay)(), "{\"id\":2}");
    EXPECT_EQ(CORE(getAllDisplays)(), nullptr);
    EXPECT_EQ(before, copy) << "the earlier text is still the core's and intact";
    standin->failNext("getPrimaryDisplay", "no screen");
    EXPECT_EQ(CORE(getPrimaryDisplay)(), nullptr);
    EXPECT_EQ(lastError(), "no screen");
}

// Control refuses an unknown command, an unknown field value, a callback field, an unknown window
// and an unterminated quoted argument, each with its own message. waitForCall gives up after its
// timeout when no call arrives.
TEST_F(CoreTest, ControlRefusesWhatItCannotDo) {
    uint32_t w = newWindow();
    EXPECT_EQ(standin->command("fly").error, "unknown command");
    EXPECT_EQ(standin->setWindow(w, {"visible=maybe"}).error, "bad field visible=maybe");
    EXPECT_EQ(standin->setWindow(w, {"close=cb"}).error, "bad field close=cb");
    EXPECT_EQ(standin->window(999999).error, "unknown window");
    EXPECT_EQ(standin->command("result", {"isWindowVisible", "\"open"}).error, "bad arguments");
    EXPECT_FALSE(standin->waitForCall("showNotification", 1, std::chrono::milliseconds(1)));
}
