// Window creation and the one-window family, as the stand-in core sees them.
#include "electrobun/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "electrobun/callback_shims.h"
#include "standin_core.h"

namespace electrobun::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using WindowTest = StandinCoreTest;

// The seven handler slots, arguments 14 to 20 of createWindow, as they go when no handler is set.
const std::string kNoCallbacks[] = {"null", "null", "null", "null", "null", "null", "null"};

// The style goes through getWindowStyle before createWindow, and its result appears as
// createWindow's fifth argument.
TEST_F(WindowTest, DefaultOptionsReachTheCoreInOrder) {
  auto id = core->CreateWindow(NewWindowOptions("Main", Rect{-10, 20.5, 800, 600}));
  ASSERT_TRUE(id.ok()) << id.error().text;
  // A successful creation returns a nonzero id here.
  EXPECT_NE(*id, 0u);

  EXPECT_THAT(callNames(), ElementsAre("getWindowStyle", "createWindow"));
  // The default style sends flags 2 to 5 as 1 and the other eight of the twelve as 0.
  EXPECT_THAT(onlyCall("getWindowStyle").args,
              ElementsAre("0", "1", "1", "1", "1", "0", "0", "0", "0", "0", "0", "0"));
  const auto create = onlyCall("createWindow");
  // createWindow takes 20 arguments: thirteen values, then seven handler slots.
  ASSERT_EQ(create.args.size(), 20u);
  // The stand-in folds style flag n into bit n-1: flags 2 to 5 give 30.
  const std::vector<std::string> expected = {
      "-10", "20.5", "800", "600", "30", "\"default\"", "0", "\"Main\"", "0", "1", "0", "0", "0"};
  EXPECT_THAT(std::vector<std::string>(create.args.begin(), create.args.begin() + 13),
              ElementsAreArray(expected));
  EXPECT_THAT(std::vector<std::string>(create.args.begin() + 13, create.args.end()),
              ElementsAreArray(kNoCallbacks));
}

// Style flags 1 and 12 set: by the bit rule in DefaultOptionsReachTheCoreInOrder, bit 0 plus bit
// 11 gives 1 + 2048 = 2049.
TEST_F(WindowTest, EveryOptionGoesToItsPlace) {
  WindowOptions o = NewWindowOptions("", Rect{1, 2, 3, 4});
  o.Style =
      WindowStyle{true, false, false, false, false, false, false, false, false, false, false, true};
  o.TitleBarStyle = "hiddenInset";
  o.Flag1 = true;
  o.Flag2 = true;
  o.Flag3 = false;
  o.Flag4 = true;
  o.Number1 = 12.25;
  o.Number2 = -3;
  ASSERT_TRUE(core->CreateWindow(o).ok());
  EXPECT_THAT(onlyCall("getWindowStyle").args,
              ElementsAre("1", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1"));
  // Positions 6 to 12 are Flag1 as 1, the empty title, then the remaining flags as 1, 0, 1, then
  // Number1 and Number2 passed as given.
  const auto args = onlyCall("createWindow").args;
  // An empty title goes as an empty C string, never NULL.
  const std::vector<std::string> expected = {
      "1", "2", "3", "4", "2049", "\"hiddenInset\"", "1", "\"\"", "1", "0", "1", "12.25", "-3"};
  EXPECT_THAT(std::vector<std::string>(args.begin(), args.begin() + 13),
              ElementsAreArray(expected));
}

// One handler present at a time: exactly its argument carries the shim, and
// an event of that kind raised by the core reaches it.
struct HandlerCase {
  // Shown when the case is printed and used as the generated test name.
  const char* name;
  // Installs one handler, which writes what it receives into the vector passed in.
  std::function<void(WindowCallbacks&, std::vector<std::string>&)> set;
  int argument;  // 1-based position among createWindow's 20 arguments
  // The event raised to the core for the new window.
  const char* event;
  std::vector<std::string> eventArgs;  // after the window id
  // The single entry the handler must write.
  const char* seen;
};

// Lets gtest print a HandlerCase by its name instead of dumping its bytes.
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

class WindowHandlerTest : public StandinCoreTest,
                          public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(WindowHandlerTest, OnlyThePresentHandlerGetsAShimAndIsReached) {
  const HandlerCase& c = GetParam();
  std::vector<std::string> seen;
  WindowOptions o = NewWindowOptions("w", Rect{0, 0, 10, 10});
  c.set(o.Callbacks, seen);
  const auto id = scriptFreshId("createWindow");
  auto created = core->CreateWindow(o);
  ASSERT_TRUE(created.ok());
  ASSERT_EQ(*created, id);

  const auto args = onlyCall("createWindow").args;
  // i is 1-based and args is 0-based, hence args[i - 1]. Only the case's own slot may be "cb".
  for (int i = 14; i <= 20; ++i) {
    EXPECT_EQ(args[i - 1], i == c.argument ? "cb" : "null") << "argument " << i;
  }
  // The raised event carries the window id first, then the case's arguments.
  std::vector<std::string> raiseArgs = {std::to_string(id)};
  raiseArgs.insert(raiseArgs.end(), c.eventArgs.begin(), c.eventArgs.end());
  auto reply = standin->raise(c.event, raiseArgs);
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_THAT(seen, ElementsAre(c.seen));
}

// Truncates toward zero and prints an integer, so -4.0 becomes "-4" rather than std::to_string's
// "-4.000000". Any fractional part would be lost.
std::string n(double d) { return std::to_string(static_cast<int>(d)); }

INSTANTIATE_TEST_SUITE_P(Kinds, WindowHandlerTest,
                         ::testing::Values(
                             HandlerCase{"Close",
                                         [](WindowCallbacks& cb, std::vector<std::string>& s) {
                                           cb.Close = [&s](std::uint32_t) { s.push_back("close"); };
                                         },
                                         14,
                                         "window-close",
                                         {},
                                         "close"},
                             HandlerCase{"Move",
                                         [](WindowCallbacks& cb, std::vector<std::string>& s) {
                                           cb.Move = [&s](std::uint32_t, double x, double y) {
                                             s.push_back("move " + n(x) + " " + n(y));
                                           };
                                         },
                                         15,
                                         "window-move",
                                         {"-4", "9"},
                                         "move -4 9"},
                             HandlerCase{"Resize",
                                         [](WindowCallbacks& cb, std::vector<std::string>& s) {
                                           cb.Resize = [&s](std::uint32_t, double x, double y,
                                                            double w, double h) {
                                             s.push_back("resize " + n(x) + " " + n(y) + " " +
                                                         n(w) + " " + n(h));
                                           };
                                         },
                                         16,
                                         "window-resize",
                                         {"1", "2", "640", "480"},
                                         "resize 1 2 640 480"},
                             HandlerCase{"Focus",
                                         [](WindowCallbacks& cb, std::vector<std::string>& s) {
                                           cb.Focus = [&s](std::uint32_t) { s.push_back("focus"); };
                                         },
                                         17,
                                         "window-focus",
                                         {},
                                         "focus"},
                             HandlerCase{"Blur",
                                         [](WindowCallbacks& cb, std::vector<std::string>& s) {
                                           cb.Blur = [&s](std::uint32_t) { s.push_back("blur"); };
                                         },
                                         18,
                                         "window-blur",
                                         {},
                                         "blur"},
                             HandlerCase{"Key",
                                         [](WindowCallbacks& cb, std::vector<std::string>& s) {
                                           cb.Key = [&s](std::uint32_t, std::uint32_t a,
                                                         std::uint32_t b, std::uint32_t c,
                                                         std::uint32_t d) {
                                             // Sums the four values, so the raised 1, 2, 3 and 4
                                             // give "key 10".
                                             s.push_back("key " + std::to_string(a + b + c + d));
                                           };
                                         },
                                         19,
                                         "window-key",
                                         {"1", "2", "3", "4"},
                                         "key 10"},
                             // Should-close is the second handler of the record but the core's
                             // last argument.
                             HandlerCase{"ShouldClose",
                                         [](WindowCallbacks& cb, std::vector<std::string>& s) {
                                           cb.ShouldClose = [&s](std::uint32_t) {
                                             s.push_back("should-close");
                                           };
                                         },
                                         20,
                                         "window-should-close",
                                         {},
                                         "should-close"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A NUL in the title or the title bar style is refused. With both bad, the title is named first.
TEST_F(WindowTest, ARefusedTextCallsNoCoreFunction) {
  const std::string nul("a\0b", 3);
  // Builds one refusal check: the lambda makes options with the given title and style and keeps
  // only CreateWindow's status.
  const auto create = [](std::string title, std::string titleBarStyle) {
    return [=](const Core& c) {
      WindowOptions o = NewWindowOptions(title, Rect{});
      o.TitleBarStyle = titleBarStyle;
      return statusOf(c.CreateWindow(o));
    };
  };
  // Not even getWindowStyle is called.
  expectRefusals({
      {"window title", create(nul, "default")},
      {"window title", create(nul, nul)},
      {"title bar style", create("ok", nul)},
  });
}

// A failed createWindow returns the last error text, even an empty one. Afterwards, close shim id
// 0 does not reach the handler.
TEST_F(WindowTest, AFailedCreationRegistersNothing) {
  for (const char* lastError : {"no display", ""}) {
    int closes = 0;
    WindowOptions o = NewWindowOptions("w", Rect{});
    o.Callbacks.Close = [&](std::uint32_t) { ++closes; };
    ASSERT_TRUE(standin->failNext("createWindow", lastError).ok);
    auto id = core->CreateWindow(o);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().text, lastError);
    eb_shim_window_close(0);
    EXPECT_EQ(closes, 0);
  }
}

// A later window with the same id and no handlers does not replace the first window's record, so
// the close still reaches the first handler exactly once.
TEST_F(WindowTest, ARecordWithoutHandlersLeavesTheEarlierRecordOfThatId) {
  int closes = 0;
  WindowOptions first = NewWindowOptions("first", Rect{});
  first.Callbacks.Close = [&](std::uint32_t) { ++closes; };
  const auto id = scriptFreshId("createWindow");
  ASSERT_TRUE(core->CreateWindow(first).ok());

  // The core hands the same id out again to a window without handlers.
  ASSERT_TRUE(standin->setResult("createWindow", std::to_string(id)).ok);
  ASSERT_TRUE(core->CreateWindow(NewWindowOptions("second", Rect{})).ok());
  eb_shim_window_close(id);
  EXPECT_EQ(closes, 1);
}

// A focus raised during createWindow is dropped, while the same event raised after creation
// reaches the handler.
TEST_F(WindowTest, EventsRaisedWhileTheCoreCreatesTheWindowAreDropped) {
  std::vector<std::string> seen;
  WindowOptions o = NewWindowOptions("w", Rect{});
  o.Callbacks.Focus = [&](std::uint32_t) { seen.push_back("focus"); };
  const auto id = scriptFreshId("createWindow");
  ASSERT_TRUE(standin->command("during", {"createWindow", "window-focus", "new"}).ok);
  ASSERT_TRUE(core->CreateWindow(o).ok());
  EXPECT_THAT(seen, IsEmpty());
  ASSERT_TRUE(standin->raise("window-focus", {std::to_string(id)}).ok);
  EXPECT_THAT(seen, ElementsAre("focus"));
}

TEST_F(WindowTest, AClosedWindowsLateEventsStillReachItsHandlers) {
  // Atomic, since the close handler may run on the loop started by startLoop while this thread
  // reads the count.
  std::atomic<int> closes{0};
  WindowOptions o = NewWindowOptions("w", Rect{});
  o.Callbacks.Close = [&](std::uint32_t) { ++closes; };
  // Set to false before the loop starts and before the window is closed.
  ASSERT_TRUE(core->SetExitOnLastWindowClosed(false).ok());
  const auto id = scriptFreshId("createWindow");
  ASSERT_TRUE(core->CreateWindow(o).ok());
  startLoop();
  ASSERT_TRUE(core->CloseWindow(id).ok());
  // The core's own close event, then a late one for the closed window.
  ASSERT_TRUE(standin->raise("window-close", {std::to_string(id)}).ok);
  // Two closes: the core's own event for CloseWindow and the late one raised by hand. The record
  // outlives the close.
  EXPECT_EQ(closes, 2);
}

// Booleans go as "1" and "0", and the title goes quoted.
TEST_F(WindowTest, CommandsPassTheirArgumentsAndReportTheLastError) {
  expectCommands({
      {"setWindowTitle", {"7", "\"T\""}, [](const Core& c) { return c.SetWindowTitle(7, "T"); }},
      {"minimizeWindow", {"7"}, [](const Core& c) { return c.MinimizeWindow(7); }},
      {"restoreWindow", {"7"}, [](const Core& c) { return c.RestoreWindow(7); }},
      {"maximizeWindow", {"7"}, [](const Core& c) { return c.MaximizeWindow(7); }},
      {"unmaximizeWindow", {"7"}, [](const Core& c) { return c.UnmaximizeWindow(7); }},
      {"activateWindow", {"7"}, [](const Core& c) { return c.ActivateWindow(7); }},
      {"hideWindow", {"7"}, [](const Core& c) { return c.HideWindow(7); }},
      {"closeWindow", {"7"}, [](const Core& c) { return c.CloseWindow(7); }},
      {"setWindowFullScreen",
       {"7", "1"},
       [](const Core& c) { return c.SetWindowFullScreen(7, true); }},
      {"setWindowAlwaysOnTop",
       {"7", "0"},
       [](const Core& c) { return c.SetWindowAlwaysOnTop(7, false); }},
      {"setWindowVisibleOnAllWorkspaces",
       {"7", "1"},
       [](const Core& c) { return c.SetWindowVisibleOnAllWorkspaces(7, true); }},
      {"showWindow", {"7", "0"}, [](const Core& c) { return c.ShowWindow(7, false); }},
  });
}

// Tab and UTF-8 bytes arrive unchanged, and the empty title arrives as "\"\"".
TEST_F(WindowTest, TextAndFlagsArriveAsGiven) {
  ASSERT_TRUE(core->SetWindowTitle(3, "T\t\xC3\xA9").ok());
  ASSERT_TRUE(core->SetWindowTitle(3, "").ok());
  ASSERT_TRUE(core->SetWindowFullScreen(3, true).ok());
  ASSERT_TRUE(core->ShowWindow(3, false).ok());
  auto journal = calls();
  ASSERT_EQ(journal.size(), 4u);
  // text(1) is compared with the raw bytes that were given.
  EXPECT_EQ(journal[0].text(1), "T\t\xC3\xA9");
  EXPECT_EQ(journal[1].args[1], "\"\"");
  EXPECT_THAT(journal[2].args, ElementsAre("3", "1"));
  EXPECT_THAT(journal[3].args, ElementsAre("3", "0"));
}

TEST_F(WindowTest, ANullByteInTheTitleIsRefused) {
  expectRefusals(
      {{"window title", [](const Core& c) { return c.SetWindowTitle(3, std::string("a\0", 2)); }}});
}

// Each query returns the core's state after the command before it.
TEST_F(WindowTest, QueriesAnswerAsTheCoreDoes) {
  auto id = core->CreateWindow(NewWindowOptions("w", Rect{}));
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(core->MinimizeWindow(*id).ok());
  EXPECT_TRUE(core->IsWindowMinimized(*id));
  EXPECT_FALSE(core->IsWindowMaximized(*id));
  ASSERT_TRUE(core->SetWindowFullScreen(*id, true).ok());
  EXPECT_TRUE(core->IsWindowFullScreen(*id));
  EXPECT_TRUE(core->IsWindowVisible(*id));
  ASSERT_TRUE(core->HideWindow(*id).ok());
  EXPECT_FALSE(core->IsWindowVisible(*id));

  // No test of the binding's own: an unknown window gets the core's answer,
  // and a failure reported after a query is not read.
  ASSERT_TRUE(standin->setResult("isWindowVisible", "1").ok);
  // Window 999 was never created, yet the core's answer of 1 is returned.
  EXPECT_TRUE(core->IsWindowVisible(999));
  ASSERT_TRUE(standin->setResult("isWindowMaximized", "1").ok);
  ASSERT_TRUE(standin->failNext("isWindowMaximized", "ignored").ok);
  // The failure queued for the query is not read, and the forced answer of 1 comes back.
  EXPECT_TRUE(core->IsWindowMaximized(999));
}

// GetWindowFrame passes the id and four out-pointers. The negative x and the fractional width come
// back exactly.
TEST_F(WindowTest, TheFrameComesFromTheCoresCells) {
  auto id = core->CreateWindow(NewWindowOptions("w", Rect{-1920, 8, 1280.5, 720}));
  ASSERT_TRUE(id.ok());
  auto frame = core->GetWindowFrame(*id);
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame->X, -1920);
  EXPECT_EQ(frame->Y, 8);
  EXPECT_EQ(frame->Width, 1280.5);
  EXPECT_EQ(frame->Height, 720);
  EXPECT_THAT(onlyCall("getWindowFrame").args,
              ElementsAre(std::to_string(*id), "ptr", "ptr", "ptr", "ptr"));

  // A failed frame query returns the last error text as its error.
  ASSERT_TRUE(standin->failNext("getWindowFrame", "no such window").ok);
  auto failed = core->GetWindowFrame(*id);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "no such window");
}

}  // namespace
}  // namespace electrobun::test
