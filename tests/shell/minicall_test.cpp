#include "minicall.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "manual_timers.h"
#include "minicall_commands.h"
#include "minicall_test_host.h"

namespace {

using namespace std::chrono_literals;
using ov::test::fakeWin;
using lines = std::vector<std::string>;

json::Raw raw(std::string text) { return json::Raw{std::move(text)}; }

const std::string kShownTrue = R"(main ov:mini {"shown":true})";
const std::string kShownFalse = R"(main ov:mini {"shown":false})";

// A mini call state on a fake host and a manual clock, with the signs that
// the shell gives it.
struct bench {
  ov::test::ManualTimers timers;
  ov::test::fakeHost host;
  ov::miniCall<fakeWin> mini{host, timers};

  void call(const std::string& state) { EXPECT_TRUE(mini.setCallMini(raw(state)).ok()) << state; }
  // A call state from the main window's page, as the page command brings it.
  void callFrom(const fakeWin& sender, const std::string& state) {
    const ov::miniReply r = ov::miniCommand(mini, sender, true, "call_mini_state", raw(state), {}, {});
    EXPECT_FALSE(r.error) << state;
  }
  // The main window's blur, minimising or hiding to the tray.
  void leave() {
    host.inFront = false;
    mini.mainLeft();
  }
  // The main window's focus.
  void back() {
    host.inFront = true;
    mini.mainBack();
  }
  // The main window closes: the shell forgets it, then takes the pop-up along.
  void closeMain() {
    host.dropMain();
    mini.closeMini();
  }
  // A new main window, opened in front, and its focus.
  fakeWin newMain() {
    fakeWin w = host.newMain();
    mini.mainBack();
    return w;
  }
  // Every delay run that is pending or falls due meanwhile.
  void settle() {
    for (int i = 0; timers.scheduled() > 0; ++i) {
      ASSERT_LT(i, 100) << "the show delay never settles";
      timers.advance(250ms);
    }
  }
};

// What must hold once every sign has been handled and no delay is pending
// or running: the screen, the record and what both pages were last told
// agree. With a delay still pending (settled false), all of it but that a
// due show has happened.
::testing::AssertionResult agrees(bench& b, bool settled = true) {
  const auto r = b.mini.record();
  const fakeWin main = b.host.currentMain();
  const bool inFront = main && b.host.inFront;
  std::vector<std::string> broken;
  b.host.look([&] {
    std::vector<fakeWin> onScreen;
    for (const fakeWin& p : b.host.popupsLocked()) {
      if (p->onScreen) onScreen.push_back(p);
      if (p != r.win && !p->closed) broken.push_back("pop-up " + ov::test::nameOf(p) + " left open, unrecorded");
    }
    const bool screenAgrees = r.shown ? onScreen == std::vector<fakeWin>{r.win} : onScreen.empty();
    if (!screenAgrees) broken.push_back("on screen: " + std::to_string(onScreen.size()) + ", record shown " +
                                       std::to_string(r.shown));
    if (inFront && !onScreen.empty()) broken.push_back("pop-up on screen over the main window");
    if (main && main->toldShown.value_or(false) != r.shown) broken.push_back("main page told otherwise");
    if (r.shown && r.win->toldState != ov::test::compact(json::Value(r.state)))
      broken.push_back("pop-up page shows " + r.win->toldState.value_or("nothing") + ", record " + r.state.text);
    if (!main && !onScreen.empty()) broken.push_back("pop-up on screen with no main window");
    if (settled && r.active && !r.dismissed && main && !inFront && !r.shown) broken.push_back("show lost");
    if (r.win && r.win->closed) broken.push_back("closed pop-up recorded");
  });
  if (broken.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const auto& b : broken) failure << b << "; ";
  return failure;
}

class MiniCall : public ::testing::Test, protected bench {
 protected:
  // A call going on and the pop-up shown, journal emptied.
  void shownPopup() {
    call(R"({"active":true})");
    leave();
    timers.advance(250ms);
    ASSERT_TRUE(mini.window());
    host.take();
  }
  // A call going on and the main window away; the show that falls due is
  // undone because the main window comes back while the pop-up is being
  // created and then leaves again, which arms the delay anew. duringHide runs
  // inside the undone show's hide.
  void undoneShowWhileAway(std::function<void()> duringHide) {
    call(R"({"active":true})");
    leave();
    host.duringOpen = [this] {
      back();
      leave();
    };
    host.duringHide = std::move(duringHide);
    timers.advance(250ms);
  }
};

TEST_F(MiniCall, ShownOnlyWhenTheMainWindowStaysAwayForTheDelay) {
  call(R"({"active": true, "peer": {"name": "Ada"}})");
  EXPECT_EQ(timers.scheduled(), 0u) << "the main window is in front: no delay";
  EXPECT_EQ(host.take(), lines{});

  // Focus back within the delay: nothing at all.
  leave();
  timers.advance(200ms);
  back();
  EXPECT_EQ(timers.scheduled(), 0u) << "the delay is cancelled";
  timers.advance(1000ms);
  EXPECT_EQ(host.take(), lines{});

  // Two signs 100 ms apart: one show, 250 ms after the second.
  leave();
  timers.advance(100ms);
  mini.mainLeft();
  timers.advance(249ms);
  EXPECT_EQ(host.take(), lines{});
  timers.advance(1ms);
  EXPECT_EQ(host.take(), (lines{"open #1", R"(#1 ov:mini-state {"active":true,"peer":{"name":"Ada"}})", kShownTrue}));

  // Shown: further signs start nothing.
  mini.mainLeft();
  EXPECT_EQ(timers.scheduled(), 0u);

  back();
  EXPECT_EQ(host.take(), (lines{"hide #1", kShownFalse}));
  back();
  EXPECT_EQ(host.take(), lines{}) << "a hidden pop-up is not hidden again";

  // The hidden pop-up is shown again, not created anew.
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"show #1", R"(#1 ov:mini-state {"active":true,"peer":{"name":"Ada"}})", kShownTrue}));
}

TEST_F(MiniCall, AnActiveCallWhileTheMainWindowIsAwayStartsTheDelay) {
  host.inFront = false;  // no main window, or not in front
  call(R"({"active":true})");
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));
}

TEST_F(MiniCall, ALateTimerShowsNothing) {
  // The main window is in front again when the delay ends, without a focus
  // event having cancelled it.
  call(R"({"active":true})");
  leave();
  host.inFront = true;
  timers.advance(250ms);
  EXPECT_EQ(host.take(), lines{});

  // The call ended while the delay ran: the timer is left running and finds
  // no call.
  leave();
  timers.advance(100ms);
  call(R"({"active":false})");
  timers.advance(150ms);
  EXPECT_EQ(host.take(), lines{});
}

TEST_F(MiniCall, DismissalHoldsUntilTheMainWindowComesBack) {
  shownPopup();
  mini.dismiss();
  EXPECT_EQ(host.take(), (lines{"hide #1", kShownFalse}));

  leave();
  EXPECT_EQ(timers.scheduled(), 0u) << "no delay while dismissed";
  timers.advance(1000ms);
  mini.showMini();
  call(R"({"active":true,"n":2})");
  timers.advance(1000ms);
  EXPECT_EQ(host.take(), lines{});
  EXPECT_EQ(timers.scheduled(), 0u);

  back();
  EXPECT_EQ(host.take(), lines{});
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"show #1", R"(#1 ov:mini-state {"active":true,"n":2})", kShownTrue}));
}

TEST_F(MiniCall, DismissalHoldsUntilTheCallEnds) {
  shownPopup();
  mini.dismiss();
  host.take();
  call("null");  // the call is over
  call(R"({"active":true})");
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"show #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));
}

TEST_F(MiniCall, CallStateChangesWhileShown) {
  shownPopup();
  call(R"({ "active" : true, "muted" : true })");
  EXPECT_EQ(host.take(), lines{R"(#1 ov:mini-state {"active":true,"muted":true})"}) << "no second ov:mini";
  EXPECT_EQ(timers.scheduled(), 0u);

  call(R"({"active":false,"reason":"hung up"})");
  EXPECT_EQ(host.take(), (lines{"hide #1", kShownFalse}));
  EXPECT_EQ(mini.state().text, R"({"active":false,"reason":"hung up"})");
}

TEST_F(MiniCall, BadCallStatesChangeNothing) {
  call(R"({"active":true,"id":1})");
  for (const std::string bad : {"", "[]", "[true]", "1", "\"active\"", "true", R"({"active":"yes"})",
                                R"({"active":1})", R"({"active":true,"active":"x"})", "{", "nul", "{} {}"}) {
    SCOPED_TRACE(bad);
    ov::Status s = mini.setCallMini(raw(bad));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text, "bad call state");
  }
  EXPECT_EQ(mini.state().text, R"({"active":true,"id":1})");
  EXPECT_EQ(timers.scheduled(), 0u);
  EXPECT_EQ(host.take(), lines{});
}

TEST(MiniState, ReadsOnlyActive) {
  struct stateCase {
    std::string text;
    bool ok, active;
  };
  const std::vector<stateCase> cases = {
      {"null", true, false},
      {"{}", true, false},
      {R"({"active":null})", true, false},
      {R"({"active":false})", true, false},
      {R"({"active":true})", true, true},
      {R"({"ACTIVE":true})", true, true},
      {R"({"active":true,"active":false})", true, false},
      {R"({"other":[1,{"active":true}],"active":true})", true, true},
      {R"({"other":"x"})", true, false},
      {"", false, false},
      {"[]", false, false},
      {"false", false, false},
      {"3", false, false},
      {R"({"active":"true"})", false, false},
      {R"({"active":{}})", false, false},
      {"not json", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = ov::miniState(c.text);
    EXPECT_EQ(got.ok, c.ok);
    EXPECT_EQ(got.active, c.active);
  }
}

TEST(MiniState, DeepAndLongStates) {
  // Nested far deeper than the reader allows: refused, not a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(ov::miniState(deep).ok);
  const std::string deepObject = R"({"active":true,"x":)" + deep + "}";
  EXPECT_FALSE(ov::miniState(deepObject).ok);

  const std::string big = R"({"active":true,"blob":")" + std::string(10 << 20, 'a') + "\"}";
  EXPECT_TRUE(ov::miniState(big).active);
}

TEST(RawEvent, PayloadIsTheSameValueInCompactForm) {
  using ov::test::compact;
  EXPECT_EQ(compact(ov::rawEvent("ov:mini-state", raw(" { \"b\" : [ 1 , 2.50 ] , \"a\" : null } "))),
            R"({"event":"ov:mini-state","payload":{"b":[1,2.50],"a":null}})");
  EXPECT_EQ(compact(ov::rawEvent("ov:mini-state", raw(""))), R"({"event":"ov:mini-state","payload":null})");
  EXPECT_EQ(compact(ov::rawEvent("ov:mini-state", raw("null"))), R"({"event":"ov:mini-state","payload":null})");
  EXPECT_EQ(compact(ov::rawEvent("ov:mini-signal", raw(R"("<b>&")"))),
            R"({"event":"ov:mini-signal","payload":"\u003cb\u003e\u0026"})");
  // What cannot be written is an error for the sender to drop, not a crash.
  EXPECT_EQ(compact(ov::rawEvent("ov:mini-signal", raw("{"))).substr(0, 1), "!");
  EXPECT_EQ(compact(ov::rawEvent("ov:mini-signal", raw(std::string(100000, '[') + std::string(100000, ']'))))
                .substr(0, 1),
            "!");
}

TEST_F(MiniCall, MainWindowBackWhileThePopupIsBeingCreated) {
  call(R"({"active":true})");
  leave();
  host.duringOpen = [this] { back(); };
  timers.advance(250ms);
  // Kept (not created twice), but not left standing over the main window.
  EXPECT_EQ(host.take(), (lines{"open #1", "hide #1"}));
  EXPECT_EQ(timers.scheduled(), 0u);
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"show #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));
}

TEST_F(MiniCall, MainWindowBackAndAwayAgainWhileThePopupIsBeingCreated) {
  // The second leave's show falls due while the first show still creates the
  // pop-up: it shows the pop-up being made, which is neither hidden in
  // between nor made twice.
  auto backAndAwayAgain = [this] {
    back();
    leave();
    timers.advance(300ms);
  };
  call(R"({"active":true})");
  leave();
  host.duringOpen = backAndAwayAgain;
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));
  EXPECT_EQ(timers.scheduled(), 0u);

  // The same while the hidden pop-up is shown again, but the main window is
  // back in front by the time the show ends: hidden, nothing armed.
  back();
  host.take();
  leave();
  host.duringShow = [&] {
    backAndAwayAgain();
    back();
  };
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"show #1", "hide #1"}));
  EXPECT_EQ(timers.scheduled(), 0u);
}

TEST_F(MiniCall, AShowThatFallsDueWhileAnUndoneShowHidesItsPopupIsNotHidden) {
  // The undone show hides its pop-up outside the lock; the second leave's
  // show falls due just then. The pop-up must not end up hidden while the
  // record says shown, which would make every later leave do nothing.
  undoneShowWhileAway([this] { timers.advance(300ms); });
  EXPECT_EQ(host.take(),
            (lines{"open #1", "hide #1", "show #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));
  EXPECT_EQ(timers.scheduled(), 0u);
  back();
  EXPECT_EQ(host.take(), (lines{"hide #1", kShownFalse}));
}

TEST_F(MiniCall, MainWindowClosesWhileAnUndoneShowHidesItsPopup) {
  // Undone because the main window came back, which has left again; then
  // the main window closes before the undone show decides again.
  undoneShowWhileAway([this] { closeMain(); });
  EXPECT_EQ(host.take(), (lines{"open #1", "hide #1", "close #1"}));
  EXPECT_EQ(timers.scheduled(), 0u) << "no show for a main window that is gone";
  timers.advance(1000ms);
  EXPECT_EQ(host.take(), lines{});
  EXPECT_FALSE(mini.window());
}

TEST_F(MiniCall, CallEndsWhileThePopupIsBeingCreated) {
  call(R"({"active":true})");
  leave();
  host.duringOpen = [this] { call(R"({"active":false})"); };
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", "hide #1"}));
  EXPECT_EQ(timers.scheduled(), 0u) << "no call: nothing to show later";
}

TEST_F(MiniCall, MainWindowClosesWhileThePopupIsBeingCreated) {
  call(R"({"active":true})");
  leave();
  host.duringOpen = [this] { mini.closeMini(); };
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", "close #1"})) << "not left on top of no main window";
  EXPECT_FALSE(mini.window());
  EXPECT_EQ(timers.scheduled(), 0u) << "no show for a main window that is gone";
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #2", R"(#2 ov:mini-state {"active":true})", kShownTrue}));

}

TEST_F(MiniCall, MainWindowClosesWhileAHiddenPopupIsBeingShown) {
  shownPopup();
  back();
  host.take();
  host.duringShow = [this] { closeMain(); };
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"show #1", "close #1"})) << "closed once, by the close, and no event";
  EXPECT_FALSE(mini.window());
}

TEST_F(MiniCall, OverlappingShowsCreateOnePopup) {
  call(R"({"active":true})");
  leave();
  host.duringOpen = [this] { mini.showMini(); };
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));
}

TEST_F(MiniCall, AFailedCreationIsTriedAgainOnTheNextLeave) {
  call(R"({"active":true})");
  host.failOpen = true;
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), lines{"open failed"});
  EXPECT_FALSE(mini.window());

  host.failOpen = false;
  mini.mainLeft();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));
}

TEST_F(MiniCall, ClosedWithTheMainWindow) {
  shownPopup();
  const fakeWin first = mini.window();
  closeMain();
  EXPECT_EQ(host.take(), lines{"close #1"}) << "no event: the main window is gone";
  EXPECT_FALSE(mini.isMini(first));
  mini.forget(first);  // the core then reports the close
  EXPECT_EQ(host.take(), lines{});
  EXPECT_EQ(mini.state().text, R"({"active":true})");

  newMain();
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #2", R"(#2 ov:mini-state {"active":true})", R"(main2 ov:mini {"shown":true})"}));
}

TEST_F(MiniCall, ACallStateFromAMainWindowThatHasClosedIsDropped) {
  call("null");
  const fakeWin first = host.currentMain();
  host.inFront = false;
  // Closed before its state is handled, and while the state is checked.
  closeMain();
  callFrom(first, R"({"active":true})");
  const fakeWin second = newMain();
  host.inFront = false;
  host.duringMainWindow = [this] { closeMain(); };
  callFrom(second, R"({"active":true})");
  EXPECT_EQ(mini.state().text, "null");
  EXPECT_EQ(timers.scheduled(), 0u);
  EXPECT_EQ(host.take(), lines{});
}

TEST_F(MiniCall, ClosingStopsAPendingShow) {
  call(R"({"active":true})");
  leave();
  closeMain();
  EXPECT_EQ(timers.scheduled(), 0u);
}

TEST_F(MiniCall, ClosedByTheCoreWhileItIsMade) {
  call(R"({"active":true})");
  host.afterOpen = [this](const fakeWin& w) {
    host.coreCloses(w);
    mini.forget(w);
  };
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), lines{"open #1"}) << "not recorded, shown or told";
  EXPECT_FALSE(mini.window());
  mini.mainLeft();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #2", R"(#2 ov:mini-state {"active":true})", kShownTrue}));
}

TEST_F(MiniCall, ClosedByTheCore) {
  shownPopup();
  const fakeWin first = mini.window();
  mini.forget(std::make_shared<ov::test::fakeWindow>(ov::test::fakeWindow{1}));
  EXPECT_EQ(host.take(), lines{}) << "another window, even with equal content";
  EXPECT_TRUE(mini.isMini(first));

  mini.forget(first);
  EXPECT_EQ(host.take(), lines{kShownFalse});
  EXPECT_FALSE(mini.isMini(first));
  EXPECT_FALSE(mini.isMini(nullptr));

  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #2", R"(#2 ov:mini-state {"active":true})", kShownTrue}));
  mini.mainBack();
  host.take();
  mini.forget(mini.window());
  EXPECT_EQ(host.take(), lines{}) << "a hidden pop-up closes without an event";
}

TEST_F(MiniCall, TheShowTimerCanBeStoppedFromWithinItsOwnRun) {
  // The main window comes back and leaves again while the timer's function
  // runs: stopping and restarting must not wait for that function, nor find
  // a lock held. The run's answer is stale; the new delay shows.
  call(R"({"active":true})");
  leave();
  host.duringInFront = [this] {
    back();
    leave();
  };
  timers.advance(250ms);
  EXPECT_EQ(host.take(), lines{});
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));

  // The same, but the main window closes: the run, armed for that window,
  // shows nothing.
  back();
  host.take();
  leave();
  host.duringInFront = [this] {
    back();
    closeMain();
  };
  timers.advance(250ms);
  EXPECT_EQ(host.take(), lines{"close #1"});
  EXPECT_FALSE(mini.window());
}

TEST_F(MiniCall, ConcurrentSignsAndCallStatesMakeOnePopup) {
  constexpr int kRounds = 2000;
  std::thread mainWindow([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (i % 2) {
        leave();
      } else {
        back();
      }
    }
  });
  std::thread page([&] {
    for (int i = 0; i < kRounds; ++i) {
      (void)mini.setCallMini(raw(i % 3 ? R"({"active":true})" : "null"));
      if (i % 7 == 0) mini.dismiss();
    }
  });
  // Two clocks, so that a show may start while another is still running.
  auto tick = [&] {
    for (int i = 0; i < kRounds; ++i) timers.advance(50ms);
  };
  std::thread clock1(tick), clock2(tick);
  mainWindow.join();
  page.join();
  clock1.join();
  clock2.join();

  EXPECT_LE(host.opened(), 1);
  // Settled: the call goes on and the main window stays away.
  call(R"({"active":true})");
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.opened(), 1);
  EXPECT_TRUE(mini.window());
}

// Each scene runs a sign inside a host call that the record makes outside
// its lock, where it can fall between a decision and its effect.
TEST(MiniCallScenes, ScreenRecordAndPagesAgreeOnceSettled) {
  struct scene {
    const char* name;
    std::function<void(bench&)> play;
  };
  const std::string active = R"({"active":true})";
  auto showFallsDue = [&](bench& b) {
    b.call(active);
    b.leave();
    b.timers.advance(250ms);
  };
  auto shown = [&](bench& b) {
    showFallsDue(b);
    ASSERT_TRUE(b.mini.record().shown);
  };
  // The main window leaves, and the delay runs out.
  auto leaveForTheDelay = [](bench& b) {
    b.leave();
    b.timers.advance(250ms);
  };
  const std::vector<scene> scenes = {
      {"a return during the show's last step",
       [&](bench& b) {
         b.host.duringSend = [&b] { b.back(); };
         showFallsDue(b);
       }},
      {"a dismissal during the show's last step",
       [&](bench& b) {
         b.host.duringSend = [&b] { b.mini.dismiss(); };
         showFallsDue(b);
       }},
      {"the call ends during the show's last step",
       [&](bench& b) {
         b.host.duringSend = [&b] { b.call("null"); };
         showFallsDue(b);
       }},
      {"a hide's event overtaken by the next show's",
       [&](bench& b) {
         shown(b);
         b.host.duringEmit = [&] { leaveForTheDelay(b); };
         b.back();
       }},
      {"a hide for a return lands after the next show",
       [&](bench& b) {
         shown(b);
         b.host.duringHide = [&] { leaveForTheDelay(b); };
         b.back();
       }},
      {"a hide for the call's end lands after the next call's show",
       [&](bench& b) {
         shown(b);
         b.host.duringHide = [&] {
           b.call(active);
           b.timers.advance(250ms);
         };
         b.call("null");
       }},
      {"a hide for a dismissal lands after a return and the next show",
       [&](bench& b) {
         shown(b);
         b.host.duringHide = [&] {
           b.back();
           leaveForTheDelay(b);
         };
         b.mini.dismiss();
       }},
      {"the main window returns after the delay found it away",
       [&](bench& b) {
         b.call(active);
         b.leave();
         b.host.duringInFront = [&b] { b.back(); };
         b.timers.advance(250ms);
       }},
      {"the core closes the hidden pop-up while it is shown again",
       [&](bench& b) {
         shown(b);
         b.back();
         const fakeWin first = b.mini.window();
         b.host.duringShow = [&b, first] {
           b.host.coreCloses(first);
           b.mini.forget(first);
         };
         leaveForTheDelay(b);
       }},
      {"a new main window leaves while the closed one's pop-up is made",
       [&](bench& b) {
         b.host.duringOpen = [&] {
           b.closeMain();
           b.newMain();
           leaveForTheDelay(b);
         };
         showFallsDue(b);
       }},
      {"a call state during the show's own",
       [&](bench& b) {
         b.host.duringSend = [&b] { b.call(R"({"active":true,"n":2})"); };
         showFallsDue(b);
       }},
      {"two call states while shown",
       [&](bench& b) {
         shown(b);
         b.host.duringSend = [&b] { b.call(R"({"active":true,"n":3})"); };
         b.call(R"({"active":true,"n":2})");
       }},
      {"a call state from the main window handled after its close",
       [&](bench& b) {
         const fakeWin gone = b.host.currentMain();
         b.closeMain();
         b.callFrom(gone, active);
       }},
      {"the main window closes while its page's call state is taken",
       [&](bench& b) {
         b.leave();
         b.host.duringInFront = [&b] { b.closeMain(); };
         b.callFrom(b.host.currentMain(), active);
       }},
      {"the new pop-up closes while it is made, and the old one's report comes late",
       [&](bench& b) {
         shown(b);
         const fakeWin old = b.mini.window();
         b.closeMain();
         b.newMain();
         b.host.afterOpen = [&b, old](const fakeWin& made) {
           b.host.coreCloses(made);
           b.mini.forget(made);
           b.mini.forget(old);
         };
         leaveForTheDelay(b);
         // As for any pop-up closed while it is made, the next leave tries again.
         leaveForTheDelay(b);
       }},
      {"a main window opens away while the pop-up is up for another window's call",
       [&](bench& b) {
         b.closeMain();
         b.call(active);
         b.timers.advance(250ms);
         ASSERT_TRUE(b.mini.record().shown);
         b.host.newMain(false);
         b.mini.mainOpened();
       }},
      {"a host call that throws leaves the next decision to settle",
       [&](bench& b) {
         shown(b);
         b.host.duringHide = [] { throw std::runtime_error("the core is gone"); };
         EXPECT_THROW(b.back(), std::runtime_error);
         b.back();
       }},
  };
  for (const auto& sc : scenes) {
    SCOPED_TRACE(sc.name);
    bench b;
    sc.play(b);
    b.settle();
    EXPECT_TRUE(agrees(b));
  }
}

// Strands of signs as the shell gives them: one main window's focus, blurs
// and closes in order, its page's call states, the pop-up's dismissals, and
// the clock advanced from two strands, interleaved at random between signs and
// inside the host's calls (strands.h). A round's interleaving follows from its
// number, so a failing round replays the same way.
TEST(MiniCallRandom, ScreenRecordAndPagesAgreeOnceSettled) {
  // Each round runs the same way every time, at the same cost whatever else
  // the machine runs. Every fault we have put in by hand (a settle that stops
  // reading the record or the main window again, a delay run that is not
  // numbered, a delay or a call state without its close check) fails one of
  // the first 160 rounds; this many leave room for faults less plain.
  constexpr int kRounds = 4000;
  constexpr int kSigns = 40;
  constexpr int kTicks = 40;
  using ov::test::strands;
  for (int round = 0; round < kRounds; ++round) {
    bench b;
    strands run(round);
    run.add([&] {
      std::minstd_rand random(round * 3 + 1);
      for (int i = 0; i < kSigns; ++i) {
        strands::between();
        switch (random() % 9) {
          case 0:
            b.closeMain();
            b.newMain();
            break;
          case 1:
          case 2:
          case 3:
          case 4:
            b.leave();
            break;
          default:
            b.back();
        }
      }
      // Now and then the round ends with no main window.
      if (round % 4 == 3) b.closeMain();
    });
    run.add([&] {
      std::minstd_rand random(round * 3 + 2);
      const char* states[] = {R"({"active":true})", R"({"active":true,"n":2})", "null", R"({"active":false})"};
      for (int i = 0; i < kSigns; ++i) {
        strands::between();
        // Mostly a call going on, now and then its end.
        const char* state = random() % 5 == 0 ? states[2 + random() % 2] : states[random() % 2];
        // The page's message may be handled after its window has changed.
        if (fakeWin sender = b.host.currentMain()) {
          strands::pause();
          b.callFrom(sender, state);
        }
      }
    });
    run.add([&] {
      std::minstd_rand random(round * 3 + 3);
      for (int i = 0; i < kSigns; ++i) {
        strands::between();
        if (random() % 20 == 0) b.mini.dismiss();
      }
    });
    // Two clocks, so that a show may start while another is still running.
    for (int clock = 0; clock < 2; ++clock) {
      run.add([&, clock] {
        std::minstd_rand random(round * 5 + clock);
        for (int i = 0; i < kTicks; ++i) {
          strands::between();
          // Up to the whole delay at once, so that delays often fall due
          // between two signs of the main window.
          b.timers.advance(std::chrono::milliseconds(random() % 300));
        }
      });
    }
    // Whenever no sign is half handled, all but the pending delays agree.
    bool broken = false;
    run.run([&] {
      if (broken) return;
      if (auto now = agrees(b, false); !now) {
        broken = true;
        ADD_FAILURE() << "round " << round << ", between signs: " << now.message();
      }
    });
    ASSERT_FALSE(broken);
    b.settle();
    ASSERT_TRUE(agrees(b)) << "round " << round;
  }
}

TEST_F(MiniCall, PlacementIsSavedOnceTheMovesStop) {
  mini.moved(7);
  timers.advance(100ms);
  mini.moved(7);
  timers.advance(100ms);
  mini.moved(7);
  timers.advance(499ms);
  EXPECT_EQ(host.take(), lines{});
  timers.advance(1ms);
  EXPECT_EQ(host.take(), lines{"save 7"});
  timers.advance(5000ms);
  EXPECT_EQ(host.take(), lines{});
}

}  // namespace
