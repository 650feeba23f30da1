/*
 * Tests ov::miniCommand, which acts on call_mini_* commands sent by a window to a miniCall that
 * holds a call's state and its pop-up window. Each test drives miniCall with ManualTimers and a
 * host that records every effect as a text line; host.take() returns those lines and clears them.
 * The fixture starts a call and advances 250ms so the pop-up (#1) is shown, then clears the
 * record. The cases then check which sender may issue which command, the error text when a command
 * is refused, and the events, hides and shows that follow an accepted one. Names that do not match
 * exactly are returned unhandled.
 */
#include "minicall_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manual_timers.h"
#include "minicall_test_host.h"

namespace {

using namespace std::chrono_literals;
using ov::test::fakeWin;
using ov::test::fakeWindow;
using lines = std::vector<std::string>;

// A default Raw stands for a missing argument and kNull for a JSON null. State treats them
// differently: absent gives "bad call state", while null ends the call. Back treats them alike.
const json::Raw kAbsent{};
const json::Raw kNull{"null"};
json::Raw raw(std::string text) { return json::Raw{std::move(text)}; }

// The line the main window gets each time the pop-up is hidden, whether by close, back or a null
// state.
const std::string kShownFalse = R"(main ov:mini {"shown":false})";

// run maps these to the pop-up's window, mainWin or otherWin, and passes true as the main flag
// only for mainWindow.
enum class from { popup, mainWindow, other };

// A call going on, the pop-up (#1) shown, and two application windows: the
// main one and another.
class MiniCommands : public ::testing::Test {
 protected:
  // setCallMini starts a call, but the pop-up is shown only after the 250ms advance, so the
  // fixture waits for it. take() then drops these effects so each test sees only its own.
  MiniCommands() {
    host.inFront = false;
    EXPECT_TRUE(mini.setCallMini(raw(R"({"active":true})")).ok());
    timers.advance(250ms);
    host.take();
  }

  // The pop-up sender is whatever mini.window() holds at the time of the call, so a rebuilt pop-up
  // is still recognised.
  ov::miniReply run(from sender, const std::string& cmd, const json::Raw& state, const json::Raw& action,
                    const json::Raw& signal) {
    const fakeWin w = sender == from::popup ? mini.window() : sender == from::mainWindow ? mainWin : otherWin;
    return ov::miniCommand(mini, w, sender == from::mainWindow, cmd, state, action, signal);
  }

  // Declaration order matters: timers and host are built before mini, which is constructed with
  // both of them, and mainWin is read from the host after that.
  ov::test::ManualTimers timers;
  ov::test::fakeHost host;
  ov::miniCall<fakeWin> mini{host, timers};
  fakeWin mainWin = host.currentMain();
  // A window with its own id that is neither the host's main window nor the pop-up.
  fakeWin otherWin = std::make_shared<fakeWindow>(fakeWindow{200});
};

// Success maps to "", so an expected error can be compared as a plain string in the table.
std::string errorOf(const ov::miniReply& r) { return r.error ? r.error->text : ""; }

TEST_F(MiniCommands, SendersArgumentsAndEffects) {
  struct commandCase {
    const char* what;
    from sender;
    std::string cmd;
    json::Raw state, action, signal;
    std::string error;  // empty: success
    lines effects;
  };
  const std::vector<commandCase> cases = {
      {"state from the pop-up", from::popup, "call_mini_state", raw(R"({"active":false})"), {}, {},
       "only the main window has the call", {}},
      {"state missing", from::mainWindow, "call_mini_state", kAbsent, {}, {}, "bad call state", {}},
      {"state not a call state", from::mainWindow, "call_mini_state", raw("[1]"), {}, {}, "bad call state", {}},
      {"state from another window", from::other, "call_mini_state", raw(R"({"active" : true, "x" : [1, 2]})"),
       {}, {}, "", {R"(#1 ov:mini-state {"active":true,"x":[1,2]})"}},
      {"state null ends the call", from::mainWindow, "call_mini_state", kNull, {}, {}, "",
       {"hide #1", kShownFalse}},

      {"hello from the main window", from::mainWindow, "call_mini_hello", {}, {}, {}, "only the call's pop-up", {}},
      {"back from the main window", from::mainWindow, "call_mini_back", {}, {}, {}, "only the call's pop-up", {}},
      {"close from another window", from::other, "call_mini_close", {}, {}, {}, "only the call's pop-up", {}},
      {"action from the main window, missing", from::mainWindow, "call_mini_action", {}, kAbsent, {},
       "only the call's pop-up", {}},

      {"back without an action", from::popup, "call_mini_back", {}, kAbsent, {}, "",
       {R"(main ov:mini-action {"action":"back"})", "hide #1", kShownFalse, "showMain"}},
      {"back with a null action", from::popup, "call_mini_back", {}, kNull, {}, "",
       {R"(main ov:mini-action {"action":"back"})", "hide #1", kShownFalse, "showMain"}},
      {"back with an action", from::popup, "call_mini_back", {}, raw(R"({ "action": "hangup", "n": 1.50 })"), {},
       "", {R"(main ov:mini-action {"action":"hangup","n":1.50})", "hide #1", kShownFalse, "showMain"}},
      {"close", from::popup, "call_mini_close", {}, {}, {}, "", {"hide #1", kShownFalse}},
      {"action missing", from::popup, "call_mini_action", {}, kAbsent, {}, "no action", {}},
      {"action null", from::popup, "call_mini_action", {}, kNull, {}, "no action", {}},
      {"action false", from::popup, "call_mini_action", {}, raw("false"), {}, "",
       {"main ov:mini-action false"}},
      {"action text", from::popup, "call_mini_action", {}, raw(R"("mute")"), {}, "",
       {R"(main ov:mini-action "mute")"}},

      {"signal missing from the pop-up", from::popup, "call_mini_signal", {}, {}, kAbsent, "no signal", {}},
      {"signal null from the main window", from::mainWindow, "call_mini_signal", {}, {}, kNull, "no signal", {}},
      {"signal missing from another window", from::other, "call_mini_signal", {}, {}, kAbsent, "no signal", {}},
      {"signal from the pop-up", from::popup, "call_mini_signal", {}, {}, raw(R"({"sdp": "x"})"), "",
       {R"(main ov:mini-signal {"sdp":"x"})"}},
      {"signal from the main window", from::mainWindow, "call_mini_signal", {}, {}, raw("[0, {}]"), "",
       {"#1 ov:mini-signal [0,{}]"}},
      {"signal from another window", from::other, "call_mini_signal", {}, {}, raw("1"),
       "only the main window has the call", {}},
  };
  // Every case, refused or not, must report handled, carry no result and leave exactly the listed
  // lines behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a shown pop-up.
    mini.mainLeft();
    timers.advance(250ms);
    host.take();

    const ov::miniReply r = run(c.sender, c.cmd, c.state, c.action, c.signal);
    EXPECT_TRUE(r.handled);
    EXPECT_EQ(errorOf(r), c.error);
    EXPECT_FALSE(r.result) << "only hello has a result";
    EXPECT_EQ(host.take(), c.effects);
    if (!c.error.empty()) {
      EXPECT_EQ(mini.state().text, R"({"active":true})") << "a refused command changes nothing";
    }

    // Leave a call going on and the pop-up neither dismissed nor shown.
    mini.mainBack();
    ASSERT_TRUE(mini.setCallMini(raw(R"({"active":true})")).ok());
    host.take();
  }
}

TEST_F(MiniCommands, OtherNamesAreLeftToTheDispatcher) {
  // Matching is exact: a different case, a trailing space or a prefix alone is not claimed. The
  // refused names cause no error, no effect and no change of state.
  for (const char* name : {"Call_mini_state", "CALL_MINI_HELLO", "call_mini_state ", "call_mini", "zoom", ""}) {
    SCOPED_TRACE(name);
    const ov::miniReply r = run(from::popup, name, raw("{}"), raw("{}"), raw("{}"));
    EXPECT_FALSE(r.handled);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(r.result);
  }
  EXPECT_EQ(host.take(), lines{});
  EXPECT_EQ(mini.state().text, R"({"active":true})");
}

// The state the main window sends with spaces is returned compacted on comparison, so only its
// content is checked.
TEST_F(MiniCommands, HelloAnswersTheStoredState) {
  ov::miniReply r = run(from::popup, "call_mini_hello", {}, {}, {});
  ASSERT_TRUE(r.result);
  EXPECT_EQ(ov::test::compact(*r.result), R"({"active":true})");

  ASSERT_TRUE(run(from::mainWindow, "call_mini_state", raw(R"({ "active": true, "who": "Ada" })"), {}, {}).error ==
              std::nullopt);
  r = run(from::popup, "call_mini_hello", {}, {}, {});
  ASSERT_TRUE(r.result);
  EXPECT_EQ(ov::test::compact(*r.result), R"({"active":true,"who":"Ada"})");
}

// No setCallMini here, so no pop-up exists yet.
TEST(MiniCommandsBeforeAPopup, NoPopupToSignalOrToBe) {
  ov::test::ManualTimers timers;
  ov::test::fakeHost host;
  ov::miniCall<fakeWin> mini{host, timers};
  const fakeWin mainWin = std::make_shared<fakeWindow>(fakeWindow{100});

  EXPECT_EQ(errorOf(ov::miniCommand(mini, mainWin, true, "call_mini_signal", {}, {}, raw("{}"))), "no pop-up");
  // With no pop-up, an absent sender is not taken for it.
  EXPECT_EQ(errorOf(ov::miniCommand(mini, fakeWin{}, false, "call_mini_hello", {}, {}, {})),
            "only the call's pop-up");
  // Without a pop-up, a sender that is not main still reaches the state check, and an absent state
  // fails there without recording anything.
  EXPECT_EQ(errorOf(ov::miniCommand(mini, fakeWin{}, false, "call_mini_state", {}, {}, {})), "bad call state");
  EXPECT_EQ(host.take(), lines{});
}

// After mainBack has hidden the pop-up, a signal is still forwarded to #1.
TEST_F(MiniCommands, SignalsReachAHiddenPopup) {
  mini.mainBack();
  host.take();
  const ov::miniReply r = run(from::mainWindow, "call_mini_signal", {}, {}, raw(R"({"ice":1})"));
  EXPECT_EQ(errorOf(r), "");
  EXPECT_EQ(host.take(), lines{R"(#1 ov:mini-signal {"ice":1})"});
}

// After close, neither mainLeft nor a full 1000ms shows the pop-up. It appears again only when
// mainBack is followed by mainLeft and the usual 250ms.
TEST_F(MiniCommands, CloseDismissesUntilTheMainWindowIsBack) {
  EXPECT_EQ(errorOf(run(from::popup, "call_mini_close", {}, {}, {})), "");
  host.take();
  mini.mainLeft();
  timers.advance(1000ms);
  EXPECT_EQ(host.take(), lines{});
  mini.mainBack();
  mini.mainLeft();
  timers.advance(250ms);
  EXPECT_EQ(host.take().front(), "show #1");
}

TEST_F(MiniCommands, HugeAndDeepValues) {
  // Nested deeper than the reader allows: the state is refused; an action is
  // passed on unread, and the sender drops what it cannot write.
  const json::Raw deep = raw(std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(errorOf(run(from::mainWindow, "call_mini_state", deep, {}, {})), "bad call state");
  EXPECT_EQ(errorOf(run(from::popup, "call_mini_action", {}, deep, {})), "");
  // Only the fixed prefix is compared; the rest of the forwarded deep value is not pinned.
  EXPECT_EQ(host.take().at(0).substr(0, 20), "main ov:mini-action ") << "handed on";
  // Text that is not valid JSON is also accepted as an action and handed on.
  EXPECT_EQ(errorOf(run(from::popup, "call_mini_action", {}, raw("{not json"), {})), "");
  host.take();

  // 10 << 20 gives 10,485,760 characters, well beyond a typical message, to check that large
  // values are not cut.
  const std::string blob(10 << 20, 'x');
  const std::string big = R"({"active": true, "blob": ")" + blob + "\"}";
  EXPECT_EQ(errorOf(run(from::mainWindow, "call_mini_state", raw(big), {}, {})), "");
  // The pop-up receives the state compacted, with the spaces after the colons gone, while hello
  // returns the text exactly as the main window sent it.
  EXPECT_EQ(host.take(), lines{R"(#1 ov:mini-state {"active":true,"blob":")" + blob + "\"}"});
  ov::miniReply r = run(from::popup, "call_mini_hello", {}, {}, {});
  ASSERT_TRUE(r.result);
  EXPECT_EQ(r.result->asRaw().text, big) << "stored as sent";

  // Later events still get through.
  EXPECT_EQ(errorOf(run(from::popup, "call_mini_signal", {}, {}, raw("1"))), "");
  EXPECT_EQ(host.take(), lines{"main ov:mini-signal 1"});
}

}  // namespace
