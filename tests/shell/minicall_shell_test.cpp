// The mini call window in the shell, against the stand-in core loaded into
// the test process, with the shell's clock driven by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "manual_timers.h"
#include "shell_fixture.h"

namespace {

using namespace ov;
using namespace ov::test;
using namespace std::chrono_literals;

// Built before the shell and gone after it: the mini call state's timers
// outlive nothing they were scheduled on.
struct ClockFirst {
  ManualTimers timers;
};

class MiniShellTest : public ClockFirst, public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure()) return;
    sh->timers = &timers;
  }

  std::string id(const std::shared_ptr<appWindow>& w) { return std::to_string(w->id); }
  void focus(const std::shared_ptr<appWindow>& w) { ASSERT_TRUE(core->raise("window-focus", {id(w)}).ok); }
  void blur(const std::shared_ptr<appWindow>& w) { ASSERT_TRUE(core->raise("window-blur", {id(w)}).ok); }

  // The reply as the page received it, less its id.
  std::string ask(const std::shared_ptr<appWindow>& w, const std::string& cmd, const std::string& args = "") {
    static const std::regex id(R"re(("id":[0-9]+,)|(,"id":[0-9]+))re");
    return std::regex_replace(request(w, ++lastID_, cmd, args), id, "");
  }
  static std::string ok() { return R"({"ok":true,"result":null})"; }
  static std::string error(const std::string& text) { return R"({"error":")" + text + R"(","ok":false})"; }

  // The main window with a call going on, blurred: the pop-up once the
  // delay has run.
  std::shared_ptr<appWindow> popUp(const std::shared_ptr<appWindow>& m) {
    EXPECT_EQ(ask(m, "call_mini_state", R"({"state":{"active":true}})"), ok());
    blur(m);
    EXPECT_TRUE(eventually([&] { return timers.scheduled() == 1; }));
    timers.advance(250ms);
    auto pop = sh->mini.window();
    EXPECT_TRUE(pop);
    return pop;
  }

  std::string miniFileBytes() {
    return ov::test::readFile(sh->miniFile());
  }

  std::int64_t lastID_ = 0;
};

TEST_F(MiniShellTest, ShownAfterTheDelayAtTheCornerAndHiddenWhenTheMainWindowIsBack) {
  auto m = openMain();
  ASSERT_TRUE(m);
  // Spaces and extra members: stored and passed on whole, in compact form.
  EXPECT_EQ(ask(m, "call_mini_state", R"({"state": {"active": true, "peer": "Ann"}})"), ok());
  EXPECT_EQ(timers.scheduled(), 0u) << "the main window is in front";

  blur(m);
  ASSERT_TRUE(eventually([&] { return timers.scheduled() == 1; }));
  timers.advance(249ms);
  EXPECT_EQ(core->calls("createWindow").size(), 1u);
  timers.advance(1ms);
  auto pop = sh->mini.window();
  ASSERT_TRUE(pop);
  EXPECT_FALSE(pop->main);
  EXPECT_TRUE(sh->isMini(pop));
  EXPECT_FALSE(sh->isMini(m));

  Reply win = core->window(pop->id);
  EXPECT_EQ(win.number("x"), 1556);
  EXPECT_EQ(win.number("y"), 616);
  EXPECT_EQ(win.number("width"), 340);
  EXPECT_EQ(win.number("height"), 400);
  EXPECT_EQ(win.text("title_bar_style"), "hidden");
  EXPECT_TRUE(win.flag("always_on_top"));
  EXPECT_TRUE(win.flag("all_workspaces"));
  EXPECT_TRUE(win.flag("visible"));
  EXPECT_EQ(win.flag("focus") || win.flag("blur") || win.flag("key"), false) << "it never takes the focus";
  // Shown once at creation, with the flag that the main window passes as true clear.
  std::vector<std::vector<std::string>> shows;
  for (const auto& c : core->calls("showWindow")) {
    if (c.args.at(0) == id(pop)) shows.push_back(c.args);
  }
  EXPECT_EQ(shows, (std::vector<std::vector<std::string>>{{id(pop), "0"}}));
  Reply view = core->webview(pop->view);
  EXPECT_EQ(view.text("url"), "https://app.example/call-mini");
  EXPECT_TRUE(view.text("navigation_rules").empty());
  EXPECT_EQ(sh->allWindows().size(), 2u) << "in the window table";

  EXPECT_EQ(events(pop->view, "ov:mini-state"), std::vector<std::string>{R"({"active":true,"peer":"Ann"})"});
  EXPECT_EQ(events(m->view, "ov:mini"), std::vector<std::string>{R"({"shown":true})"});

  // A new state while shown reaches the pop-up; no second "ov:mini".
  EXPECT_EQ(ask(m, "call_mini_state", R"({"state":{"active":true,"muted":true}})"), ok());
  EXPECT_EQ(events(pop->view, "ov:mini-state").back(), R"({"active":true,"muted":true})");
  EXPECT_EQ(events(m->view, "ov:mini").size(), 1u);

  focus(m);
  ASSERT_TRUE(eventually([&] { return events(m->view, "ov:mini").size() == 2; }));
  EXPECT_EQ(events(m->view, "ov:mini").back(), R"({"shown":false})");
  EXPECT_FALSE(core->window(pop->id).flag("visible"));
  EXPECT_FALSE(core->window(pop->id).flag("closed")) << "hidden, kept for the next show";
}

TEST_F(MiniShellTest, AFailedWebviewClosesThePopUpsWindowAndShowsNothing) {
  auto m = openMain();
  ASSERT_TRUE(m);
  EXPECT_EQ(ask(m, "call_mini_state", R"({"state":{"active":true}})"), ok());
  core->clearJournal();
  ASSERT_TRUE(core->failNext("createWebview", "no web view").ok);
  blur(m);
  ASSERT_TRUE(eventually([&] { return timers.scheduled() == 1; }));
  timers.advance(250ms);

  ASSERT_EQ(core->calls("createWindow").size(), 1u);
  std::vector<std::uint32_t> made = core->windows();
  ASSERT_EQ(made.size(), 2u);
  const std::uint32_t popID = made[0] == m->id ? made[1] : made[0];
  const auto closes = core->calls("closeWindow");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].args.at(0), std::to_string(popID));
  EXPECT_TRUE(core->calls("showWindow").empty());
  EXPECT_FALSE(sh->mini.window());
  EXPECT_EQ(sh->allWindows().size(), 1u) << "nothing entered in the window table";
  EXPECT_TRUE(events(m->view, "ov:mini").empty());

  // Silent, and nothing held: the next sign of leaving tries again.
  blur(m);
  ASSERT_TRUE(eventually([&] { return timers.scheduled() == 1; }));
  timers.advance(250ms);
  ASSERT_TRUE(sh->mini.window());
  EXPECT_NE(sh->mini.window()->id, popID);
  EXPECT_EQ(events(m->view, "ov:mini"), std::vector<std::string>{R"({"shown":true})"});
}

TEST_F(MiniShellTest, SignsOfLeavingStartTheDelayAndTheReturnCancelsIt) {
  auto m = openMain();
  ASSERT_TRUE(m);
  EXPECT_EQ(ask(m, "call_mini_state", R"({"state":{"active":true}})"), ok());

  // Focus back within the delay: nothing shown, no event.
  blur(m);
  ASSERT_TRUE(eventually([&] { return timers.scheduled() == 1; }));
  timers.advance(100ms);
  focus(m);
  ASSERT_TRUE(eventually([&] { return timers.scheduled() == 0; }));
  timers.advance(1000ms);
  EXPECT_EQ(core->calls("createWindow").size(), 1u);
  EXPECT_TRUE(events(m->view, "ov:mini").empty());

  // A minimise (a resize while minimised) and a hide to the tray are signs too.
  ASSERT_TRUE(core->setWindow(m->id, {"minimized=1"}).ok);
  ASSERT_TRUE(core->raise("window-resize", {id(m), "0", "0", "1280", "820"}).ok);
  // The show delay, and the main window's placement save of the resize.
  ASSERT_TRUE(eventually([&] { return timers.scheduled() == 2; }));
  sh->mainBack();
  EXPECT_EQ(timers.scheduled(), 1u);
  timers.advance(500ms);
  EXPECT_EQ(timers.scheduled(), 0u);
  ASSERT_TRUE(core->setWindow(m->id, {"minimized=0"}).ok);

  sh->prefs->setTray(true);
  sh->closeRequested(m);
  EXPECT_FALSE(core->window(m->id).flag("visible"));
  ASSERT_TRUE(eventually([&] { return timers.scheduled() == 1; }));
  timers.advance(250ms);
  EXPECT_TRUE(sh->mini.window());
  EXPECT_EQ(events(m->view, "ov:mini"), std::vector<std::string>{R"({"shown":true})"});

  // A call that ends hides it.
  EXPECT_EQ(ask(m, "call_mini_state", R"({"state":null})"), ok());
  EXPECT_EQ(events(m->view, "ov:mini").back(), R"({"shown":false})");
  EXPECT_FALSE(core->window(sh->mini.window()->id).flag("visible"));
}

TEST_F(MiniShellTest, TheMainWindowsEventsAreHandledInTheOrderTheCoreRaisedThem) {
  auto m = openMain();
  ASSERT_TRUE(m);
  focus(m);
  EXPECT_EQ(ask(m, "call_mini_state", R"({"state":{"active":true}})"), ok());
  ASSERT_EQ(timers.scheduled(), 0u) << "the main window is in front";

  // The first event's handling is held in its page event while the second
  // is raised; then the second has either been handled (seen by its effect)
  // or waits for the first.
  auto firstHeldWhileSecondRaised = [&](const std::string& first, const std::string& second,
                                        const std::function<bool()> secondHandled) {
    // Earlier handling still under way (a focus's "ov:mini" to the page) would
    // be what the hold catches, and both raised events would queue behind it.
    ASSERT_TRUE(eventsHandled(m));
    const auto sent = static_cast<unsigned>(core->calls(kEvaluate).size());
    Hold hold(*core, kEvaluate);
    ASSERT_TRUE(hold.placed());
    ASSERT_TRUE(core->raise(first, {id(m)}).ok);
    ASSERT_TRUE(core->waitForCall(kEvaluate, sent + 1));
    const Delivery held = deliveries().at(sent);
    const json::Value* event = held.value.find("event");
    ASSERT_TRUE(held.view == m->view && event && event->asString() == "ov:window")
        << "held another page event: " << held.raw;
    ASSERT_TRUE(core->raise(second, {id(m)}).ok);
    ASSERT_TRUE(eventually([&] { return secondHandled() || m->events.waiting() == 1; }));
    ASSERT_TRUE(hold.release());
  };

  // A focus and then a blur leave the main window away: the blur's delay
  // must not be cancelled by the focus handled after it.
  ASSERT_NO_FATAL_FAILURE(
      firstHeldWhileSecondRaised("window-focus", "window-blur", [&] { return timers.scheduled() == 1; }));
  ASSERT_TRUE(eventsHandled(m));
  ASSERT_EQ(timers.scheduled(), 1u);
  timers.advance(250ms);
  EXPECT_TRUE(sh->mini.record().shown);
  focus(m);
  ASSERT_TRUE(eventually([&] { return !sh->mini.record().shown; }));

  // A blur and then the close: no delay for a main window that is gone.
  ASSERT_NO_FATAL_FAILURE(
      firstHeldWhileSecondRaised("window-blur", "window-close", [&] { return sh->mainWindow() == nullptr; }));
  ASSERT_TRUE(eventsHandled(m));
  ASSERT_EQ(sh->mainWindow(), nullptr);
  ASSERT_FALSE(sh->mini.window());
  const std::size_t made = core->calls("createWindow").size();
  timers.advance(1000ms);
  EXPECT_EQ(core->calls("createWindow").size(), made);
  EXPECT_FALSE(sh->mini.window());
}

// A show asked for while the main window's close is being handled: the
// close waits behind a held page event of the window, or is closing the
// pop-up (its closeWindow held). The show is not lost, the application does
// not quit, and the next main window gets the call's delay and pop-up like
// any other.
TEST_F(MiniShellTest, AShowAskedForDuringTheMainWindowsCloseOpensTheNextOne) {
  struct Case {
    const char* name;
    const char* held;    // the core call that keeps the close's handling waiting
    const char* before;  // raised ahead of the close, its page event held; or none
    std::function<void()> ask;
    std::string address;
    std::vector<std::string> opens;
  };
  const std::vector<Case> cases{
      {"a tray click behind a page event", kEvaluate, "window-blur", [&] { sh->showMain(); }, kStartPage, {}},
      {"a link behind a page event", kEvaluate, "window-blur", [&] { sh->openPage("/room"); },
       "https://app.example/room", {}},
      {"a tray click and a link", kEvaluate, "window-blur",
       [&] {
         sh->showMain();
         sh->openPage("/room");
       },
       kStartPage, {R"("/room")"}},
      {"a tray click while the pop-up closes", "closeWindow", nullptr, [&] { sh->showMain(); }, kStartPage, {}},
  };
  // Each scene starts with the call's pop-up shown over a main window that
  // is away; it ends the same way for the next.
  ASSERT_TRUE(popUp(openMain()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = sh->mainWindow();
    const auto pop = sh->mini.window();
    ASSERT_TRUE(m && pop);
    ASSERT_TRUE(core->clearJournal().ok);
    {
      Hold hold(*core, c.held);
      ASSERT_TRUE(hold.placed());
      if (c.before) {
        ASSERT_TRUE(core->raise(c.before, {id(m)}).ok);
        ASSERT_TRUE(core->waitForCall(c.held));
      }
      ASSERT_TRUE(core->raise("window-close", {id(m)}).ok);
      if (!c.before) {
        ASSERT_TRUE(core->waitForCall(c.held));
      }
      c.ask();
      EXPECT_TRUE(hold.release());
    }
    ASSERT_TRUE(eventsHandled(m));

    const auto next = sh->mainWindow();
    ASSERT_TRUE(next);
    EXPECT_NE(next, m);
    std::size_t mains = 0;
    for (const auto& w : sh->allWindows()) mains += w->main;
    EXPECT_EQ(mains, 1u);
    EXPECT_TRUE(core->window(next->id).flag("visible"));
    EXPECT_EQ(core->webview(next->view).text("url"), c.address);
    EXPECT_EQ(events(next->view, "ov:open"), c.opens);
    EXPECT_TRUE(core->calls("stopEventLoop").empty());
    EXPECT_FALSE(sh->mini.record().shown) << "closed with the old main window";

    blur(next);
    ASSERT_TRUE(eventsHandled(next));
    ASSERT_EQ(timers.scheduled(), 1u);
    timers.advance(250ms);
    EXPECT_TRUE(sh->mini.record().shown);
    EXPECT_NE(sh->mini.window(), pop);
    EXPECT_EQ(events(next->view, "ov:mini"), std::vector<std::string>{R"({"shown":true})"});
  }
}

TEST_F(MiniShellTest, ThePopUpsCommandsAndTheirSenders) {
  auto m = openMain();
  ASSERT_TRUE(m);
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(other.ok());

  EXPECT_EQ(ask(m, "call_mini_signal", R"({"signal":{"sdp":"x"}})"), error("no pop-up"));
  auto pop = popUp(m);
  ASSERT_TRUE(pop);

  struct wrongCase {
    std::shared_ptr<appWindow> from;
    const char* cmd;
    const char* args;
    std::string error;
  };
  const std::vector<wrongCase> wrong{
      {m, "call_mini_hello", "", "only the call's pop-up"},
      {m, "call_mini_back", "", "only the call's pop-up"},
      {m, "call_mini_close", "", "only the call's pop-up"},
      {m, "call_mini_action", "", "only the call's pop-up"},
      {*other, "call_mini_action", R"({"action":{"a":1}})", "only the call's pop-up"},
      {pop, "call_mini_state", R"({"state":{"active":false}})", "only the main window has the call"},
      {*other, "call_mini_signal", R"({"signal":1})", "only the main window has the call"},
      {pop, "call_mini_signal", R"({"signal":null})", "no signal"},
      {m, "call_mini_signal", "", "no signal"},
      {pop, "call_mini_action", R"({"action":null})", "no action"},
      {m, "call_mini_state", "", "bad call state"},
      {m, "call_mini_state", R"({"state":[true]})", "bad call state"},
      {m, "call_mini_state", R"({"state":{"active":"yes"}})", "bad call state"},
      {pop, "Call_Mini_Hello", "", "unknown command: Call_Mini_Hello"},
  };
  for (const auto& c : wrong) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    EXPECT_EQ(ask(c.from, c.cmd, c.args), error(c.error));
  }
  // Nothing changed: still shown, the same state, nothing sent to the main page.
  EXPECT_TRUE(core->window(pop->id).flag("visible"));
  EXPECT_EQ(ask(pop, "call_mini_hello"), R"({"ok":true,"result":{"active":true}})");
  EXPECT_TRUE(events(m->view, "ov:mini-action").empty());
  EXPECT_TRUE(events(m->view, "ov:mini-signal").empty());

  // Actions and signals both ways, passed on as sent.
  EXPECT_EQ(ask(pop, "call_mini_action", R"({"action":{"kind":"mute","on":true}})"), ok());
  EXPECT_EQ(events(m->view, "ov:mini-action"), std::vector<std::string>{R"({"kind":"mute","on":true})"});
  EXPECT_EQ(ask(pop, "call_mini_signal", R"({"signal":["ice",1]})"), ok());
  EXPECT_EQ(events(m->view, "ov:mini-signal"), std::vector<std::string>{R"(["ice",1])"});
  EXPECT_EQ(ask(m, "call_mini_signal", R"({"signal":"offer"})"), ok());
  EXPECT_EQ(events(pop->view, "ov:mini-signal"), std::vector<std::string>{R"("offer")"});

  // Back to the main window.
  core->clearJournal();
  EXPECT_EQ(ask(pop, "call_mini_back", R"({"action":null})"), ok());
  EXPECT_EQ(events(m->view, "ov:mini-action").back(), R"({"action":"back"})");
  EXPECT_EQ(events(m->view, "ov:mini").back(), R"({"shown":false})");
  EXPECT_FALSE(core->window(pop->id).flag("visible"));
  EXPECT_EQ(core->calls("activateWindow").size(), 1u);

  // Shown again (the same window), then dismissed: no show until the main
  // window has been back in front.
  sh->mainBack();
  sh->mainLeft();
  timers.advance(250ms);
  EXPECT_EQ(sh->mini.window(), pop);
  EXPECT_TRUE(core->window(pop->id).flag("visible"));
  EXPECT_EQ(ask(pop, "call_mini_close"), ok());
  EXPECT_FALSE(core->window(pop->id).flag("visible"));
  EXPECT_EQ(events(m->view, "ov:mini").back(), R"({"shown":false})");
  sh->mainLeft();
  EXPECT_EQ(timers.scheduled(), 0u);
  sh->mainBack();
  sh->mainLeft();
  timers.advance(250ms);
  EXPECT_TRUE(core->window(pop->id).flag("visible"));
  EXPECT_EQ(core->calls("createWindow").size(), 0u);

  // Its close button dismisses it the same way and closes nothing.
  const std::size_t before = events(m->view, "ov:mini").size();
  ASSERT_TRUE(core->raise("window-should-close", {id(pop)}).ok);
  ASSERT_TRUE(eventually([&] { return events(m->view, "ov:mini").size() == before + 1; }));
  EXPECT_FALSE(core->window(pop->id).flag("visible"));
  EXPECT_TRUE(core->calls("closeWindow").empty());
  sh->mainLeft();
  EXPECT_EQ(timers.scheduled(), 0u);
}

TEST_F(MiniShellTest, BadCallStatesAndSignalsLeaveTheMainPageWorking) {
  auto m = openMain();
  ASSERT_TRUE(m);
  auto pop = popUp(m);
  ASSERT_TRUE(pop);
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string unclosed = std::string(10 << 20, '[');
  const std::string long10MB = R"({"active":true,"blob":")" + std::string(10 << 20, 'x') + R"("})";
  // Each sent straight to the bridge: a message that does not decode gets
  // no reply at all.
  std::int64_t n = 1000;
  auto send = [&](const std::shared_ptr<appWindow>& w, const std::string& cmd, const std::string& args) {
    sh->onHostMessage(w, R"({"ov":")" + sh->token + R"(","id":)" + std::to_string(++n) + R"(,"cmd":")" + cmd +
                             R"(","args":)" + args + "}");
  };
  for (const std::string& value : {std::string(R"({"active":tru})"), deep, unclosed}) {
    send(m, "call_mini_state", R"({"state":)" + value + "}");
    send(pop, "call_mini_signal", R"({"signal":)" + value + "}");
    send(pop, "call_mini_action", R"({"action":)" + value + "}");
    send(m, "call_mini_signal", R"({"signal":)" + value + "}");
  }
  EXPECT_EQ(ask(pop, "call_mini_hello"), R"({"ok":true,"result":{"active":true}})");

  // A long state that is good is taken and passed on whole.
  EXPECT_EQ(ask(m, "call_mini_state", R"({"state":)" + long10MB + "}"), ok());
  EXPECT_EQ(events(pop->view, "ov:mini-state").back().size(), long10MB.size());
  // The main page still gets its events.
  focus(m);
  ASSERT_TRUE(eventually([&] { return events(m->view, "ov:mini").size() == 2; }));
}

TEST_F(MiniShellTest, PlacementIsSavedAfterTheMovesStopAndUsedForTheNextPopUp) {
  auto m = openMain();
  ASSERT_TRUE(m);
  auto pop = popUp(m);
  ASSERT_TRUE(pop);

  ASSERT_TRUE(core->raise("window-move", {id(pop), "10", "20"}).ok);
  timers.advance(100ms);
  ASSERT_TRUE(core->raise("window-move", {id(pop), "100", "200"}).ok);
  timers.advance(499ms);
  EXPECT_FALSE(std::filesystem::exists(sh->miniFile()));
  timers.advance(1ms);
  EXPECT_EQ(miniFileBytes(), R"({"Height":400,"Width":340,"X":100,"Y":200})");

  // Too small to keep: the file stays as it was.
  ASSERT_TRUE(core->raise("window-resize", {id(pop), "100", "200", "200", "300"}).ok);
  timers.advance(500ms);
  EXPECT_EQ(miniFileBytes(), R"({"Height":400,"Width":340,"X":100,"Y":200})");
  ASSERT_TRUE(core->raise("window-resize", {id(pop), "100", "200", "300", "360"}).ok);
  timers.advance(500ms);
  EXPECT_EQ(miniFileBytes(), R"({"Height":360,"Width":300,"X":100,"Y":200})");

  // The main window closes: the pop-up closes with it, silently, and leaves
  // the table once the core reports it.
  sh->closeRequested(m);
  ASSERT_TRUE(core->raise("window-close", {id(m)}).ok);
  ASSERT_TRUE(eventually([&] { return core->calls("closeWindow").size() == 2; }));
  EXPECT_FALSE(sh->mini.window());
  ASSERT_TRUE(core->raise("window-close", {id(pop)}).ok);
  ASSERT_TRUE(eventually([&] { return sh->allWindows().empty(); }));
  ASSERT_TRUE(eventsHandled(m));
  EXPECT_EQ(events(m->view, "ov:mini").size(), 1u);

  // The next pop-up is a new window at the saved place.
  auto again = openMain();
  ASSERT_TRUE(again);
  blur(again);
  ASSERT_TRUE(eventually([&] { return timers.scheduled() == 1; }));
  timers.advance(250ms);
  auto next = sh->mini.window();
  ASSERT_TRUE(next);
  EXPECT_NE(next, pop);
  Reply win = core->window(next->id);
  EXPECT_EQ(win.number("x"), 100);
  EXPECT_EQ(win.number("y"), 200);
  EXPECT_EQ(win.number("width"), 300);
  EXPECT_EQ(win.number("height"), 360);
}

TEST_F(MiniShellTest, BadPlacementFilesGiveTheDefaultPlaceAndAMoveWritesAWholeFile) {
  auto m = openMain();
  ASSERT_TRUE(m);
  std::filesystem::create_directories(sh->paths.UserData);
  const std::vector<std::string> bad{
      "",
      "not json",
      "{}",
      R"({"X":100,"Y":100,"Width":-340,"Height":400})",
      R"({"X":100,"Y":100,"Width":1e999,"Height":400})",
      R"({"X":1e300,"Y":1e300,"Width":1e300,"Height":1e300})",
      R"([100,100,340,400])",
  };
  for (const auto& bytes : bad) {
    SCOPED_TRACE(bytes);
    std::ofstream(std::filesystem::path(sh->miniFile()), std::ios::binary) << bytes;
    electrobun::Rect r = sh->miniFrame();
    EXPECT_EQ(r.X, 1556);
    EXPECT_EQ(r.Y, 616);
    EXPECT_EQ(r.Width, 340);
    EXPECT_EQ(r.Height, 400);
  }
  auto pop = popUp(m);
  ASSERT_TRUE(pop);
  ASSERT_TRUE(core->raise("window-move", {id(pop), "1500", "600"}).ok);
  timers.advance(500ms);
  EXPECT_EQ(miniFileBytes(), R"({"Height":400,"Width":340,"X":1500,"Y":600})");
}

TEST_F(MiniShellTest, TheDefaultPlaceFollowsTheMainWindowsDisplay) {
  auto m = openMain();
  ASSERT_TRUE(m);
  const std::string primary =
      R"({"id":1,"bounds":{"x":0,"y":0,"width":1920,"height":1080},"workArea":{"x":0,"y":0,"width":1920,"height":1040},"scaleFactor":1,"isPrimary":true})";
  const std::string second =
      R"({"id":2,"bounds":{"x":-1280,"y":0,"width":1280,"height":400},"workArea":{"x":-1280,"y":0,"width":1280,"height":400},"scaleFactor":1,"isPrimary":false})";
  struct placeCase {
    const char* name;
    std::optional<std::string> primary;
    std::optional<std::string> all;
    double mainX;
    electrobun::Rect want;
  };
  const std::vector<placeCase> cases{
      {"main on the primary", primary, "[" + primary + "," + second + "]", 0, {1556, 616, 340, 400}},
      {"main on the second, a low one", primary, "[" + primary + "," + second + "]", -1000, {-364, 24, 340, 352}},
      {"main on no display", primary, "[" + primary + "]", -3000, {1556, 616, 340, 400}},
      {"no display queries", std::nullopt, std::nullopt, 0, {916, 376, 340, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(core->setDisplays(c.primary, c.all).ok);
    ASSERT_TRUE(core->setWindow(m->id, {"x=" + std::to_string(c.mainX), "y=0", "width=400", "height=300"}).ok);
    electrobun::Rect r = sh->miniFrame();
    EXPECT_EQ(r.X, c.want.X);
    EXPECT_EQ(r.Y, c.want.Y);
    EXPECT_EQ(r.Width, c.want.Width);
    EXPECT_EQ(r.Height, c.want.Height);
  }
}

TEST_F(MiniShellTest, WithoutAMainWindowThePopUpDoesNotKeepTheApplicationRunning) {
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(ask(*other, "call_mini_state", R"({"state":{"active":true}})"), ok());
  EXPECT_EQ(timers.scheduled(), 1u) << "no main window is in front";
  timers.advance(250ms);
  auto pop = sh->mini.window();
  ASSERT_TRUE(pop);
  EXPECT_TRUE(core->window(pop->id).flag("visible"));

  sh->closeRequested(*other);
  ASSERT_TRUE(core->raise("window-close", {id(*other)}).ok);
  ASSERT_TRUE(core->waitForCall("stopEventLoop"));
}

TEST_F(MiniShellTest, AMainWindowOpenedWhileThePopUpIsShownIsToldSo) {
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(ask(*other, "call_mini_state", R"({"state":{"active":true}})"), ok());
  timers.advance(250ms);
  ASSERT_TRUE(sh->mini.record().shown);

  auto m = openMain();
  ASSERT_TRUE(m);
  EXPECT_EQ(events(m->view, "ov:mini"), std::vector<std::string>{R"({"shown":true})"});
}

TEST_F(MiniShellTest, ThePopUpClosedByTheCoreIsForgottenAndItsPageKeepsItsOwnRules) {
  auto m = openMain();
  ASSERT_TRUE(m);
  auto pop = popUp(m);
  ASSERT_TRUE(pop);

  // A new-window request opens an application page in a window; a refused
  // navigation is not acted on.
  const std::size_t windows = sh->allWindows().size();
  ASSERT_TRUE(core->raise("webview-event", {std::to_string(pop->view), quote("will-navigate"),
                                            quote(R"({"url":"https://outside.example/","allowed":false})")})
                  .ok);
  ASSERT_TRUE(core->raise("webview-event", {std::to_string(pop->view), quote("new-window-open"),
                                            quote(R"({"url":"https://app.example/room"})")})
                  .ok);
  ASSERT_TRUE(eventually([&] { return sh->allWindows().size() == windows + 1; }));
  EXPECT_TRUE(core->calls("openExternal").empty());

  // Navigated off the origin: its page gets nothing more.
  ASSERT_TRUE(core->raise("webview-event",
                          {std::to_string(pop->view), quote("did-navigate"), quote("https://outside.example/page")})
                  .ok);
  EXPECT_EQ(pop->currentURL(), "https://outside.example/page");
  const std::size_t states = events(pop->view, "ov:mini-state").size();
  EXPECT_EQ(ask(m, "call_mini_state", R"({"state":{"active":true,"n":2}})"), ok());
  EXPECT_EQ(events(pop->view, "ov:mini-state").size(), states);

  // The core closes it while shown: forgotten, the main page told, and the
  // next show makes a new one.
  ASSERT_TRUE(core->raise("window-close", {id(pop)}).ok);
  ASSERT_TRUE(eventually([&] { return events(m->view, "ov:mini").size() == 2; }));
  EXPECT_EQ(events(m->view, "ov:mini").back(), R"({"shown":false})");
  ASSERT_TRUE(eventually([&] { return sh->allWindows().size() == windows; }));
  EXPECT_FALSE(sh->mini.window());
  sh->mainLeft();
  timers.advance(250ms);
  ASSERT_TRUE(sh->mini.window());
  EXPECT_NE(sh->mini.window(), pop);
}

}  // namespace
