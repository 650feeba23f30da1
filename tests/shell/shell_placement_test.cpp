// The main window's placement through the shell: read when the main window
// opens, saved once 500 ms after the last move or resize, on a real close and
// on quit.
#include <filesystem>
#include <string>
#include <vector>

#include "manual_timers.h"
#include "shell_fixture.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

class PlacementTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (sh) sh->timers = &timers;
  }

  std::filesystem::path file() const { return dir.path() / "user" / "window-state.json"; }
  bool saved() const { return std::filesystem::exists(file()); }
  bool savedAs(const std::string& bytes) const { return saved() && readFile(file()) == bytes; }

  // The frame, fourth flag and maximising of the latest window the core created.
  struct Created {
    std::vector<double> frame;
    bool unpositioned = false;
    bool maximised = false;
  };
  Created lastCreated() {
    auto calls = core->calls("createWindow");
    EXPECT_FALSE(calls.empty());
    if (calls.empty()) return {};
    const auto& c = calls.back();
    Created out;
    for (int i = 0; i < 4; ++i) out.frame.push_back(std::stod(c.args.at(i)));
    out.unpositioned = c.args.at(10) == "1";
    out.maximised = !core->calls("maximizeWindow").empty();
    return out;
  }

  void raise(const std::string& kind, const std::vector<std::string>& args) {
    ASSERT_TRUE(core->raise(kind, args).ok) << kind;
  }

  ManualTimers timers;
};

TEST_F(PlacementTest, MovesAndResizesAreSavedOnceHalfASecondAfterTheLast) {
  auto w = openMain();
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(w && other.ok());
  const std::string id = std::to_string(w->id);

  raise("window-move", {std::to_string((*other)->id), "10", "10"});
  EXPECT_EQ(timers.scheduled(), 0u) << "only the main window's placement is kept";

  raise("window-move", {id, "100", "50"});
  timers.advance(300ms);
  raise("window-resize", {id, "100", "50", "1000", "700"});
  timers.advance(300ms);
  raise("window-move", {id, "120", "60"});
  timers.advance(499ms);
  EXPECT_EQ(timers.scheduled(), 1u);
  EXPECT_FALSE(saved()) << "saved before 500 ms had passed since the last change";

  timers.advance(1ms);
  EXPECT_TRUE(eventually([&] { return savedAs(R"({"X":120,"Y":60,"Width":1000,"Height":700,"Maximized":false})"); }))
      << (saved() ? readFile(file()) : "no file");
  EXPECT_EQ(timers.scheduled(), 0u);
  EXPECT_EQ(core->calls("getWindowFrame").size(), 1u) << "saved more than once";
}

TEST_F(PlacementTest, TheMainWindowOpensWhereItWasSavedAndOnlyThere) {
  const std::vector<double> kDefault{0, 0, 1280, 820};
  struct Case {
    const char* name;
    std::string file;
    std::vector<double> frame;
    bool unpositioned;
    bool maximised;
  };
  const std::vector<Case> cases{
      {"a placement", R"({"X":64,"Y":-8,"Width":1280.5,"Height":820,"Maximized":false})", {64, -8, 1280.5, 820}, false,
       false},
      {"maximised", R"({"x":64,"y":32,"width":900,"height":600,"maximized":true})", {64, 32, 900, 600}, false, true},
      // Kept as saved, marked unpositioned: the core places it.
      {"a frame on no display", R"({"X":5000,"Y":32,"Width":900,"Height":600,"Maximized":false})",
       {5000, 32, 900, 600}, true, false},
      {"only touching the work area", R"({"X":-900,"Y":0,"Width":900,"Height":600})", {-900, 0, 900, 600}, true,
       false},
      {"empty", "", kDefault, true, false},
      {"truncated", R"({"X":64,"Y":32,"Width":12)", kDefault, true, false},
      {"not JSON", "window", kDefault, true, false},
      {"a text for a number", R"({"X":"64","Y":32,"Width":900,"Height":600})", kDefault, true, false},
      {"NaN", R"({"X":NaN,"Y":32,"Width":900,"Height":600})", kDefault, true, false},
      {"a huge size", R"({"X":0,"Y":0,"Width":1e300,"Height":600})", kDefault, true, false},
      {"a negative size", R"({"X":0,"Y":0,"Width":-900,"Height":-600})", kDefault, true, false},
      {"too small", R"({"X":0,"Y":0,"Width":419.5,"Height":600,"Maximized":true})", kDefault, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(file(), c.file);
    // A main window opened hidden (started at login into the tray) is placed
    // and maximised alike; any other window gets the default frame whatever
    // is saved.
    std::shared_ptr<ov::appWindow> w;
    for (auto [show, main] : {std::pair{true, true}, std::pair{false, true}, std::pair{true, false}}) {
      SCOPED_TRACE(std::string(main ? "main" : "other") + (show ? ", shown" : ", hidden"));
      ASSERT_TRUE(core->clearJournal().ok);
      auto opened = sh->openWindow(kStartPage, show, main);
      ASSERT_TRUE(opened.ok());
      if (main && show) w = *opened;
      Created made = lastCreated();
      EXPECT_EQ(made.frame, main ? c.frame : kDefault);
      EXPECT_EQ(made.unpositioned, main ? c.unpositioned : true);
      EXPECT_EQ(made.maximised, main && c.maximised);
    }

    // Whatever the file held, the next save writes a whole one.
    ASSERT_TRUE(core->setWindow(w->id, {"x=10", "y=20", "width=800", "height=600", "maximized=0"}).ok);
    sh->saveState(w);
    EXPECT_EQ(readFile(file()), R"({"X":10,"Y":20,"Width":800,"Height":600,"Maximized":false})");
  }
}

TEST_F(PlacementTest, ARealCloseAndQuitSaveAndAMaximisedWindowKeepsItsNormalFrame) {
  auto w = openMain();
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(w && other.ok());
  ASSERT_TRUE(core->setWindow(w->id, {"x=10", "y=20", "width=800", "height=600"}).ok);

  sh->closeRequested(*other);
  EXPECT_FALSE(saved()) << "another window's close wrote the placement";

  // No tray, so the main window really closes.
  sh->closeRequested(w);
  EXPECT_EQ(readFile(file()), R"({"X":10,"Y":20,"Width":800,"Height":600,"Maximized":false})");
  // The shell forgets its main window on a task of the close event; until
  // then a reopen would only bring the closed one forward.
  ASSERT_TRUE(eventually([&] { return sh->mainWindow() == nullptr; }));

  auto again = openMain();
  ASSERT_TRUE(again);
  ASSERT_TRUE(core->setWindow(again->id, {"x=1", "y=2", "width=3000", "height=3000", "maximized=1"}).ok);
  sh->quit();
  EXPECT_EQ(readFile(file()), R"({"X":10,"Y":20,"Width":800,"Height":600,"Maximized":true})");

  // Too small a frame writes nothing; the file keeps the last good one.
  ASSERT_TRUE(core->setWindow(again->id, {"width=300", "height=300", "maximized=0"}).ok);
  sh->saveState(again);
  EXPECT_EQ(readFile(file()), R"({"X":10,"Y":20,"Width":800,"Height":600,"Maximized":true})");

  // Full screen without being maximised: the last normal frame, not
  // maximised; the full-screen frame is never read.
  ASSERT_TRUE(core->setWindow(again->id, {"x=0", "y=0", "width=1920", "height=1080", "full_screen=1"}).ok);
  ASSERT_TRUE(core->clearJournal().ok);
  sh->saveState(again);
  EXPECT_EQ(readFile(file()), R"({"X":10,"Y":20,"Width":800,"Height":600,"Maximized":false})");
  EXPECT_TRUE(core->calls("getWindowFrame").empty());
}

}  // namespace
