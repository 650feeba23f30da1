// The callback registry and the exported entry points, driven the way the core
// drives them: through the shims whose addresses it is handed.
#include "electrobun/callbacks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
#undef CreateWindow

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "electrobun/callback_shims.h"
#include "standin_core.h"

namespace electrobun {
namespace {

using ::testing::ElementsAre;

// Records are never removed, so each test takes ids of its own.
std::uint32_t freshId() {
  // Shared by every test in the process, so each call hands out a different id.
  static std::atomic<std::uint32_t> next{0x10000};
  return next.fetch_add(1);
}

// What the handlers saw, as one line per call.
struct Seen {
  std::vector<std::string> calls;
  // One string per call, in call order, so ElementsAre checks both which handlers ran and their
  // order.
  void add(std::string s) { calls.push_back(std::move(s)); }
};

// Casting to long long first prints whole values without decimals: -5.0 gives -5 where
// std::to_string(-5.0) would give -5.000000.
std::string num(double d) { return std::to_string(static_cast<long long>(d)); }

// Fills all seven window kinds. Each lambda holds a copy of seen, so the record keeps it alive
// while it stays registered.
WindowCallbacks allWindowHandlers(std::shared_ptr<Seen> seen) {
  WindowCallbacks c;
  c.Close = [seen](std::uint32_t) { seen->add("close"); };
  c.ShouldClose = [seen](std::uint32_t) { seen->add("should-close"); };
  c.Move = [seen](std::uint32_t, double x, double y) {
    seen->add("move " + num(x) + " " + num(y));
  };
  c.Resize = [seen](std::uint32_t, double x, double y, double w, double h) {
    seen->add("resize " + num(x) + " " + num(y) + " " + num(w) + " " + num(h));
  };
  c.Focus = [seen](std::uint32_t) { seen->add("focus"); };
  c.Blur = [seen](std::uint32_t) { seen->add("blur"); };
  c.Key = [seen](std::uint32_t, std::uint32_t a, std::uint32_t b, std::uint32_t d,
                 std::uint32_t e) {
    seen->add("key " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d) + " " +
              std::to_string(e));
  };
  return c;
}

// Raises every window kind once through the shims.
void raiseAllWindowKinds(std::uint32_t id) {
  // This order is the order the ElementsAre lists in the window tests expect.
  eb_shim_window_close(id);
  eb_shim_window_should_close(id);
  // A negative x shows that signed values come through: this logs "move -5 7".
  eb_shim_window_move(id, -5, 7);
  eb_shim_window_resize(id, 1, 2, 300, 400);
  eb_shim_window_focus(id);
  eb_shim_window_blur(id);
  eb_shim_window_key(id, 1, 2, 3, 4);
}

TEST(EntryPoints, AreExportedFromTheExecutableByName) {
  // A null name gives the running executable's module, so each lookup finds only names the
  // executable itself exports, and the address found must be that function's own.
  const HMODULE exe = GetModuleHandleW(nullptr);
  const std::pair<const char*, void*> entries[] = {
      {"electrobunWindowCloseHandler", reinterpret_cast<void*>(&electrobunWindowCloseHandler)},
      {"electrobunWindowShouldCloseHandler",
       reinterpret_cast<void*>(&electrobunWindowShouldCloseHandler)},
      {"electrobunWindowMoveHandler", reinterpret_cast<void*>(&electrobunWindowMoveHandler)},
      {"electrobunWindowResizeHandler", reinterpret_cast<void*>(&electrobunWindowResizeHandler)},
      {"electrobunWindowFocusHandler", reinterpret_cast<void*>(&electrobunWindowFocusHandler)},
      {"electrobunWindowBlurHandler", reinterpret_cast<void*>(&electrobunWindowBlurHandler)},
      {"electrobunWindowKeyHandler", reinterpret_cast<void*>(&electrobunWindowKeyHandler)},
      {"electrobunDecideNavigationHandler",
       reinterpret_cast<void*>(&electrobunDecideNavigationHandler)},
      {"electrobunWebviewEventHandler", reinterpret_cast<void*>(&electrobunWebviewEventHandler)},
      {"electrobunWebviewEventBridgeHandler",
       reinterpret_cast<void*>(&electrobunWebviewEventBridgeHandler)},
      {"electrobunWebviewHostBridgeHandler",
       reinterpret_cast<void*>(&electrobunWebviewHostBridgeHandler)},
      {"electrobunWebviewInternalBridgeHandler",
       reinterpret_cast<void*>(&electrobunWebviewInternalBridgeHandler)},
      {"electrobunStatusItemHandler", reinterpret_cast<void*>(&electrobunStatusItemHandler)},
      {"electrobunGlobalShortcutHandler",
       reinterpret_cast<void*>(&electrobunGlobalShortcutHandler)},
      {"electrobunURLOpenHandler", reinterpret_cast<void*>(&electrobunURLOpenHandler)},
      {"electrobunAppReopenHandler", reinterpret_cast<void*>(&electrobunAppReopenHandler)},
      {"electrobunQuitRequestedHandler", reinterpret_cast<void*>(&electrobunQuitRequestedHandler)},
  };
  for (const auto& [name, address] : entries) {
    // Streaming the name makes a failure say which entry is missing or points elsewhere.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(exe, name)), address) << name;
  }
}

TEST(WindowDispatch, EachKindReachesItsHandlerWithTheCoresValues) {
  auto seen = std::make_shared<Seen>();
  const auto id = freshId();
  registerWindowCallbacks(id, allWindowHandlers(seen));
  raiseAllWindowKinds(id);
  EXPECT_THAT(seen->calls, ElementsAre("close", "should-close", "move -5 7", "resize 1 2 300 400",
                                       "focus", "blur", "key 1 2 3 4"));
}

TEST(WindowDispatch, HandlersGetTheIdTheyWereCalledFor) {
  const auto id = freshId();
  std::vector<std::uint32_t> ids;
  WindowCallbacks c;
  c.Close = [&](std::uint32_t w) { ids.push_back(w); };
  registerWindowCallbacks(id, c);
  eb_shim_window_close(id);
  EXPECT_THAT(ids, ElementsAre(id));
}

TEST(WindowDispatch, AnIdWithoutARecordAndAKindWithoutAHandlerDoNothing) {
  auto seen = std::make_shared<Seen>();
  const auto id = freshId();
  WindowCallbacks onlyFocus;
  onlyFocus.Focus = [seen](std::uint32_t) { seen->add("focus"); };
  registerWindowCallbacks(id, onlyFocus);
  // A fresh id and id 0 have no record. In the third round only Focus has a handler, so exactly
  // one call is seen.
  raiseAllWindowKinds(freshId());  // no record at all
  raiseAllWindowKinds(0);
  raiseAllWindowKinds(id);
  EXPECT_THAT(seen->calls, ElementsAre("focus"));
}

TEST(WindowDispatch, ARecordWithoutHandlersLeavesTheEarlierOneInPlace) {
  auto seen = std::make_shared<Seen>();
  const auto id = freshId();
  registerWindowCallbacks(id, allWindowHandlers(seen));
  // An empty WindowCallbacks is not stored, so close still reaches the earlier record.
  registerWindowCallbacks(id, WindowCallbacks{});
  eb_shim_window_close(id);
  EXPECT_THAT(seen->calls, ElementsAre("close"));
}

TEST(WindowDispatch, ALaterRecordReplacesTheEarlierOneWhole) {
  auto seen = std::make_shared<Seen>();
  const auto id = freshId();
  registerWindowCallbacks(id, allWindowHandlers(seen));
  WindowCallbacks onlyBlur;
  onlyBlur.Blur = [seen](std::uint32_t) { seen->add("new blur"); };
  // onlyBlur is not empty, so it replaces the whole record; the other six kinds find no handler
  // and do not fall back to the earlier ones.
  registerWindowCallbacks(id, onlyBlur);
  raiseAllWindowKinds(id);
  EXPECT_THAT(seen->calls, ElementsAre("new blur"));
}

TEST(WindowDispatch, AHandlerMayRegisterWhileItRuns) {
  // The lock is not held while a handler runs: re-registering from inside
  // one must neither deadlock nor disturb the running call.
  auto seen = std::make_shared<Seen>();
  const auto id = freshId();
  WindowCallbacks first;
  first.Close = [seen, id](std::uint32_t) {
    WindowCallbacks second;
    second.Close = [seen](std::uint32_t) { seen->add("second"); };
    registerWindowCallbacks(id, second);
    // "first" is added after re-registering, which shows the running call finishes undisturbed;
    // the second raise then finds the new record.
    seen->add("first");
  };
  registerWindowCallbacks(id, first);
  eb_shim_window_close(id);
  eb_shim_window_close(id);
  EXPECT_THAT(seen->calls, ElementsAre("first", "second"));
}

TEST(WebviewDispatch, MessagesReachTheHandlerOfTheirKind) {
  auto seen = std::make_shared<Seen>();
  const auto id = freshId();
  WebviewCallbacks c;
  c.Event = [seen](std::uint32_t, const std::string& n, const std::string& d) {
    seen->add("event " + n + "|" + d);
  };
  c.EventBridge = [seen](std::uint32_t, const std::string& m) { seen->add("event-bridge " + m); };
  c.HostBridge = [seen](std::uint32_t, const std::string& m) { seen->add("host-bridge " + m); };
  c.InternalBridge = [seen](std::uint32_t, const std::string& m) { seen->add("internal " + m); };
  // BunBridge is filled but no shim here raises it.
  c.BunBridge = [seen](std::uint32_t, const std::string& m) { seen->add("bun " + m); };
  registerWebviewCallbacks(id, c);

  eb_shim_webview_event(id, "did-navigate", "https://a/");
  eb_shim_webview_event_bridge(id, "e");
  eb_shim_webview_host_bridge(id, "h");
  eb_shim_webview_internal_bridge(id, "i");
  EXPECT_THAT(seen->calls, ElementsAre("event did-navigate|https://a/", "event-bridge e",
                                       "host-bridge h", "internal i"));
}

TEST(WebviewDispatch, NullTextsReachHandlersAsEmptyTexts) {
  auto seen = std::make_shared<Seen>();
  const auto id = freshId();
  WebviewCallbacks c;
  c.DecideNavigation = [seen](std::uint32_t, const std::string& u) {
    seen->add("nav [" + u + "]");
    return 1u;
  };
  c.Event = [seen](std::uint32_t, const std::string& n, const std::string& d) {
    seen->add("event [" + n + "][" + d + "]");
  };
  c.HostBridge = [seen](std::uint32_t, const std::string& m) { seen->add("host [" + m + "]"); };
  registerWebviewCallbacks(id, c);
  // Null pointers are texts the core left out; the brackets make the resulting empty strings
  // visible.
  eb_shim_decide_navigation(id, nullptr);
  eb_shim_webview_event(id, nullptr, nullptr);
  eb_shim_webview_host_bridge(id, nullptr);
  EXPECT_THAT(seen->calls, ElementsAre("nav []", "event [][]", "host []"));
}

TEST(WebviewDispatch, TextsArriveWhole) {
  // Bytes up to the NUL, including multi-byte UTF-8.
  std::string got;
  const auto id = freshId();
  WebviewCallbacks c;
  c.HostBridge = [&](std::uint32_t, const std::string& m) { got = m; };
  registerWebviewCallbacks(id, c);
  // Escaped JSON plus raw bytes above 0x7F; the handler must receive exactly these bytes, up to
  // the terminating NUL.
  const std::string message = "{\"cmd\":\"z\\u00e9\",\"t\":\"\xC3\xA9\xE2\x82\xAC\"}";
  eb_shim_webview_host_bridge(id, message.c_str());
  EXPECT_EQ(got, message);
}

TEST(WebviewDispatch, NavigationIsAllowedWithoutAHandler) {
  const auto withoutRecord = freshId();
  // 1 is the verdict returned both when there is no record and when the record has no navigation
  // handler.
  EXPECT_EQ(eb_shim_decide_navigation(withoutRecord, "https://x/"), 1u);

  const auto withoutNavigationHandler = freshId();
  WebviewCallbacks c;
  c.Event = [](std::uint32_t, const std::string&, const std::string&) {};
  registerWebviewCallbacks(withoutNavigationHandler, c);
  EXPECT_EQ(eb_shim_decide_navigation(withoutNavigationHandler, "https://x/"), 1u);
}

TEST(WebviewDispatch, TheHandlersVerdictGoesBackUnchanged) {
  const auto id = freshId();
  std::string asked;
  WebviewCallbacks c;
  c.DecideNavigation = [&](std::uint32_t, const std::string& url) {
    asked = url;
    // 7 lies outside 1 and 2, so getting it back shows the value is returned without being mapped.
    return 7u;
  };
  registerWebviewCallbacks(id, c);
  EXPECT_EQ(eb_shim_decide_navigation(id, "https://x/y"), 7u);
  EXPECT_EQ(asked, "https://x/y");
}

TEST(WebviewDispatch, BunBridgeAloneMakesNoRecordButInternalBridgeAloneDoes) {
  auto seen = std::make_shared<Seen>();
  const auto id = freshId();
  WebviewCallbacks earlier;
  earlier.HostBridge = [seen](std::uint32_t, const std::string& m) { seen->add("earlier " + m); };
  registerWebviewCallbacks(id, earlier);

  WebviewCallbacks onlyBun;
  onlyBun.BunBridge = [seen](std::uint32_t, const std::string& m) { seen->add("bun " + m); };
  // A record whose only handler is BunBridge does not replace the earlier one, so host bridge "1"
  // still reaches it.
  registerWebviewCallbacks(id, onlyBun);
  eb_shim_webview_host_bridge(id, "1");

  WebviewCallbacks onlyInternal;
  onlyInternal.InternalBridge = [seen](std::uint32_t, const std::string& m) {
    seen->add("internal " + m);
  };
  // A record with only InternalBridge does replace it, so host bridge "2" finds no handler while
  // internal "3" is seen.
  registerWebviewCallbacks(id, onlyInternal);
  eb_shim_webview_host_bridge(id, "2");
  eb_shim_webview_internal_bridge(id, "3");

  EXPECT_THAT(seen->calls, ElementsAre("earlier 1", "internal 3"));
}

TEST(WebviewDispatch, ReadyMadeHandlers) {
  // Allows any id and url, including id 0 and an empty url.
  EXPECT_EQ(AllowAllNavigation(3, "https://anything/"), 1u);
  EXPECT_EQ(AllowAllNavigation(0, ""), 1u);
  NoopWebviewPostMessage(3, "ignored");
}

TEST(SlotDispatch, EachSlotReachesItsHandlerAndAnEmptySlotDoesNothing) {
  auto seen = std::make_shared<Seen>();
  setStatusItemHandler([seen](std::uint32_t tray, const std::string& a) {
    seen->add("tray " + std::to_string(tray) + " " + a);
  });
  setURLOpenHandler([seen](const std::string& u) { seen->add("url " + u); });
  setAppReopenHandler([seen] { seen->add("reopen"); });
  setQuitRequestedHandler([seen] { seen->add("quit"); });

  eb_shim_status_item(4, "tray:quit");
  // A null action reaches the tray handler as an empty text, which gives "tray 9 " with a trailing
  // space.
  eb_shim_status_item(9, nullptr);
  eb_shim_url_open("ostrel-vane://x");
  eb_shim_url_open(nullptr);
  eb_shim_app_reopen();
  eb_shim_quit_requested();
  eb_shim_global_shortcut("Ctrl+K");  // nothing fills this slot

  // Slots are process-wide, so clearing them also keeps later tests from reaching these handlers;
  // the raises below must then do nothing.
  setStatusItemHandler(nullptr);
  setURLOpenHandler(nullptr);
  setAppReopenHandler(nullptr);
  setQuitRequestedHandler(nullptr);
  eb_shim_status_item(4, "tray:quit");
  eb_shim_url_open("ostrel-vane://y");
  eb_shim_app_reopen();
  eb_shim_quit_requested();

  EXPECT_THAT(seen->calls, ElementsAre("tray 4 tray:quit", "tray 9 ", "url ostrel-vane://x", "url ",
                                       "reopen", "quit"));
}

TEST(SlotDispatch, AReplacedHandlerIsReleasedAndTheNewOneCalled) {
  auto seen = std::make_shared<Seen>();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  setURLOpenHandler([seen, token](const std::string&) { seen->add("old"); });
  // From here the slot's handler holds the only reference to token, so replacing that handler must
  // free it for watch to expire.
  token.reset();
  setURLOpenHandler([seen](const std::string&) { seen->add("new"); });
  EXPECT_TRUE(watch.expired());
  eb_shim_url_open("x");
  // Clears the slot so later tests do not reach this handler.
  setURLOpenHandler(nullptr);
  EXPECT_THAT(seen->calls, ElementsAre("new"));
}

// Holds a callback that runs when the last copy of the handler holding it goes.
struct OnRelease {
  // The function runs from the destructor, so it fires when the last shared_ptr to this object is
  // dropped.
  explicit OnRelease(std::function<void()> f) : onLast(std::move(f)) {}
  ~OnRelease() { onLast(); }
  std::function<void()> onLast;
};

TEST(Registry, ReplacedHandlersAreReleasedOutsideTheLock) {
  // A capture may use the registry when it goes; released under the lock, it
  // would deadlock.
  const auto window = freshId();
  const auto webview = freshId();
  struct Case {
    const char* name;
    std::function<void(std::shared_ptr<OnRelease>)> install;
    std::function<void()> replace;
  };
  // Each case installs a handler that captures held; replace then drops it, with a non-empty
  // record or a null slot, so the old handler is released.
  const Case cases[] = {
      {"slot", [](auto held) { setAppReopenHandler([held] {}); },
       [] { setAppReopenHandler(nullptr); }},
      {"window record",
       [window](auto held) {
         WindowCallbacks c;
         c.Close = [held](std::uint32_t) {};
         registerWindowCallbacks(window, c);
       },
       [window] {
         WindowCallbacks c;
         c.Blur = [](std::uint32_t) {};
         registerWindowCallbacks(window, c);
       }},
      {"web-view record",
       [webview](auto held) {
         WebviewCallbacks c;
         c.HostBridge = [held](std::uint32_t, const std::string&) {};
         registerWebviewCallbacks(webview, c);
       },
       [webview] {
         WebviewCallbacks c;
         c.EventBridge = NoopWebviewPostMessage;
         registerWebviewCallbacks(webview, c);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool released = false;
    // The temporary shared_ptr ends once install returns, leaving the installed handler as the
    // only owner. The release callback registers and dispatches, and both need the registry.
    c.install(std::make_shared<OnRelease>([&released] {
      WindowCallbacks other;
      other.Focus = [](std::uint32_t) {};
      registerWindowCallbacks(freshId(), other);
      eb_shim_window_focus(freshId());
      released = true;
    }));
    c.replace();
    // True means the handler was released during replace and the callback's own registry calls
    // returned.
    EXPECT_TRUE(released);
  }
}

// The process-wide handler operations, against the stand-in core.
using ProcessHandlersTest = test::StandinCoreTest;

TEST_F(ProcessHandlersTest, URLOpenAndAppReopenHandOverTheShimOrNull) {
  std::vector<std::string> seen;
  ASSERT_TRUE(core->SetURLOpenHandler([&](const std::string& url) { seen.push_back(url); }).ok());
  ASSERT_TRUE(core->SetAppReopenHandler([&] { seen.push_back("reopen"); }).ok());
  EXPECT_THAT(onlyCall("setURLOpenHandler").args, ElementsAre("cb"));
  EXPECT_THAT(onlyCall("setAppReopenHandler").args, ElementsAre("cb"));
  // The raise argument is a field token: the quoted text unescapes to the url, and the bare word
  // null reaches the handler as an empty text.
  ASSERT_TRUE(standin->raise("url-open", {"\"ostrel-vane://open?x=1\""}).ok);
  ASSERT_TRUE(standin->raise("url-open", {"null"}).ok);
  ASSERT_TRUE(standin->raise("app-reopen").ok);
  EXPECT_THAT(seen, ElementsAre("ostrel-vane://open?x=1", "", "reopen"));

  // Clearing the journal lets onlyCall see only the calls made next.
  ASSERT_TRUE(standin->clearJournal().ok);
  ASSERT_TRUE(core->SetURLOpenHandler(nullptr).ok());
  ASSERT_TRUE(core->SetAppReopenHandler(nullptr).ok());
  EXPECT_THAT(onlyCall("setURLOpenHandler").args, ElementsAre("null"));
  EXPECT_THAT(onlyCall("setAppReopenHandler").args, ElementsAre("null"));
  // A callback that still arrives finds the slot empty.
  eb_shim_url_open("ostrel-vane://late");
  eb_shim_app_reopen();
  // Still three entries: both late calls found empty slots.
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ProcessHandlersTest, TheSlotIsFilledEvenWhenTheCoreFails) {
  std::vector<std::string> seen;
  ASSERT_TRUE(standin->failNext("setURLOpenHandler", "refused").ok);
  auto st = core->SetURLOpenHandler([&](const std::string& url) { seen.push_back(url); });
  ASSERT_FALSE(st.ok());
  // failNext makes only the next call of that name fail, and the core passes its error text back
  // unchanged.
  EXPECT_EQ(st.error().text, "refused");
  ASSERT_TRUE(standin->failNext("setAppReopenHandler", "refused too").ok);
  st = core->SetAppReopenHandler([&] { seen.push_back("reopen"); });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text, "refused too");
  eb_shim_url_open("u");
  eb_shim_app_reopen();
  // The local slots were filled even though the core refused, so the shims still reach both
  // handlers.
  EXPECT_THAT(seen, ElementsAre("u", "reopen"));
  setURLOpenHandler(nullptr);
  setAppReopenHandler(nullptr);
}

TEST_F(ProcessHandlersTest, TheQuitRequestAlwaysGetsTheShim) {
  int quits = 0;
  ASSERT_TRUE(core->SetQuitRequestedHandler([&] { ++quits; }).ok());
  ASSERT_TRUE(core->SetQuitRequestedHandler(nullptr).ok());
  auto set = standin->calls("setQuitRequestedHandler");
  ASSERT_EQ(set.size(), 2u);
  EXPECT_THAT(set[0].args, ElementsAre("cb"));
  // Even for a null handler the shim is handed over as cb; the next test shows that a quit request
  // then stops the loop.
  EXPECT_THAT(set[1].args, ElementsAre("cb"));

  ASSERT_TRUE(standin->failNext("setQuitRequestedHandler", "refused").ok);
  auto st = core->SetQuitRequestedHandler([&] { ++quits; });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text, "refused");
  eb_shim_quit_requested();
  // One quit: the failed set still filled the slot, and the earlier null left no other handler to
  // count.
  EXPECT_EQ(quits, 1);
}

TEST_F(ProcessHandlersTest, WithoutAHandlerAQuitRequestStopsTheLoop) {
  // Loading the core installed the default handler; the stand-in was reset
  // since, so hand it over again the way loading does.
  ASSERT_TRUE(core->SetQuitRequestedHandler(nullptr).ok());
  startLoop();
  ASSERT_TRUE(standin->raise("quit").ok);
  EXPECT_TRUE(joinLoop().ok());
  // The journal shows the handover, the loop starting, and the stop caused by the quit request.
  EXPECT_THAT(callNames(), ElementsAre("setQuitRequestedHandler", "electrobun_core_run_main_thread",
                                       "stopEventLoop"));
}

TEST_F(ProcessHandlersTest, AHandlerMayCallTheCoreFromInsideTheCallback) {
  std::vector<std::string> seen;
  WindowCallbacks callbacks;
  // The handler calls back into the core while a raised callback is running; neither call may
  // deadlock.
  callbacks.Focus = [&](std::uint32_t window) {
    seen.push_back(core->IsWindowVisible(window) ? "visible" : "hidden");
    auto created = core->CreateWindow(NewWindowOptions("from a handler", Rect{}));
    seen.push_back(created.ok() ? "created" : created.error().text);
  };
  auto options = NewWindowOptions("w", Rect{});
  options.Callbacks = callbacks;
  // The id the next createWindow will use, which the raise below targets.
  const auto id = scriptFreshId("createWindow");
  ASSERT_TRUE(core->CreateWindow(options).ok());
  startLoop();
  ASSERT_TRUE(standin->raise("window-focus", {std::to_string(id)}).ok);
  // "created" means CreateWindow succeeded from inside the callback.
  EXPECT_THAT(seen, ElementsAre("visible", "created"));
}

}  // namespace
}  // namespace electrobun
