#include "minicall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "manual_timers.h"
#include "minicall_test_host.h"

namespace {

using namespace std::chrono_literals;
using ov::test::fakeWin;
using lines = std::vector<std::string>;

json::Raw raw(std::string text) { return json::Raw{std::move(text)}; }

const std::string kShownTrue = R"(main ov:mini {"shown":true})";
const std::string kShownFalse = R"(main ov:mini {"shown":false})";

class MiniCall : public ::testing::Test {
 protected:
  ov::test::ManualTimers timers;
  ov::test::fakeHost host;
  ov::miniCall<fakeWin> mini{host, timers};

  void call(const std::string& state) { ASSERT_TRUE(mini.setCallMini(raw(state)).ok()) << state; }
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
  // pop-up, so it is dropped; the first is undone and must decide again.
  auto backAndAwayAgain = [this] {
    back();
    leave();
    timers.advance(300ms);
  };
  call(R"({"active":true})");
  leave();
  host.duringOpen = backAndAwayAgain;
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", "hide #1"}));
  EXPECT_EQ(timers.scheduled(), 1u) << "the main window is still away: a show is pending again";
  timers.advance(249ms);
  EXPECT_EQ(host.take(), lines{});
  timers.advance(1ms);
  EXPECT_EQ(host.take(), (lines{"show #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));

  // The same while the hidden pop-up is shown again, but the main window is
  // back in front by the time the show ends: nothing is armed.
  back();
  host.take();
  leave();
  host.duringShow = [&] {
    backAndAwayAgain();
    host.inFront = true;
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
  EXPECT_EQ(host.take(), (lines{"open #1", "hide #1"}));
  EXPECT_EQ(timers.scheduled(), 1u) << "the main window is still away: a show is pending again";
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"show #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));
  back();
  EXPECT_EQ(host.take(), (lines{"hide #1", kShownFalse}));
}

TEST_F(MiniCall, MainWindowClosesWhileAnUndoneShowHidesItsPopup) {
  // Undone because the main window came back, which has left again; then
  // the main window closes before the undone show decides again.
  undoneShowWhileAway([this] { mini.closeMini(); });
  EXPECT_EQ(host.take(), (lines{"open #1", "close #1", "hide #1"}));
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
  host.duringShow = [this] { mini.closeMini(); };
  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"close #1", "show #1"})) << "closed once, by the close, and no event";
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
  mini.closeMini();
  EXPECT_EQ(host.take(), lines{"close #1"}) << "no event: the main window is gone";
  EXPECT_FALSE(mini.isMini(first));
  mini.forget(first);  // the core then reports the close
  EXPECT_EQ(host.take(), lines{});
  EXPECT_EQ(mini.state().text, R"({"active":true})");

  leave();
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #2", R"(#2 ov:mini-state {"active":true})", kShownTrue}));
}

TEST_F(MiniCall, ClosingStopsAPendingShow) {
  call(R"({"active":true})");
  leave();
  mini.closeMini();
  EXPECT_EQ(timers.scheduled(), 0u);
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
  // The main window comes back while the timer's function runs: stopping
  // must not wait for that function, nor find a lock held.
  call(R"({"active":true})");
  leave();
  host.duringInFront = [this] {
    mini.mainBack();
    host.inFront = false;  // the run still goes on to show
  };
  timers.advance(250ms);
  EXPECT_EQ(host.take(), (lines{"open #1", R"(#1 ov:mini-state {"active":true})", kShownTrue}));

  // The same, but the main window closes: the run, armed for that window,
  // shows nothing.
  back();
  host.take();
  leave();
  host.duringInFront = [this] {
    mini.mainBack();
    mini.closeMini();
    host.inFront = false;
  };
  timers.advance(250ms);
  EXPECT_EQ(host.take(), lines{"close #1"});
  EXPECT_FALSE(mini.window());
}

TEST_F(MiniCall, ConcurrentSignsAndCallStatesMakeOnePopup) {
  constexpr int kRounds = 2000;
  std::atomic<bool> done = false;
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
    while (!done) timers.advance(50ms);
  };
  std::thread clock1(tick), clock2(tick);
  mainWindow.join();
  page.join();
  done = true;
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
