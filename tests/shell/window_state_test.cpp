/*
 * Tests the saving and restoring of a window's placement. decodeSavedState turns JSON bytes into a
 * savedState only when every field passes its checks, and onSomeDisplay decides whether a frame
 * overlaps a display's work area. loadSavedState reads the file, decodes it and only then asks for
 * displays to set positioned. stateToSave chooses the next state from the window's condition, and
 * writeSavedState writes it out. The cases cover the round trip from window frame to file bytes
 * and back, including truncated files and display or frame queries that fail.
 */
#include "window_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "userfiles.h"

namespace {

using electrobun::Display;
using electrobun::Rect;
using ov::savedState;

// u8string yields char8_t, so its bytes are copied into a std::string, the form stateFile takes
// for the directory.
std::string utf8(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The accepted and refused cases together fix these rules. Keys match in any letter case. X and Y
// may be missing, negative or fractional. Width must be at least 420 and Height at least 560.
// Sizes above 100000, non-finite numbers and huge positions are refused. Numbers must be JSON
// numbers and Maximized a JSON boolean. Unknown keys are ignored. Anything but one complete object
// is refused, whether truncated, followed by trailing text, or not an object at all.
TEST(SavedState, DecodesUsablePlacementsOnly) {
  const struct {
    const char* bytes;
    bool usable;
  } cases[] = {
      {R"({"X":64,"Y":32,"Width":1280,"Height":820,"Maximized":true})", true},
      {R"({"X":0,"Y":0,"Width":420,"Height":560,"Maximized":false})", true},
      {R"({"x":-5,"y":-7.5,"width":420,"height":560,"maximized":true})", true},
      {R"({"Width":1280,"Height":820,"extra":[1,{"a":"b"}]})", true},
      {R"({"Width":419.5,"Height":820})", false},
      {R"({"Width":1280,"Height":559})", false},
      {R"({"Width":-1280,"Height":-820})", false},
      {R"({"Width":100001,"Height":820})", false},
      {R"({"Width":1e300,"Height":1e300})", false},
      {R"({"X":-1e300,"Width":1280,"Height":820})", false},
      {R"({"Width":1e400,"Height":820})", false},
      {R"({"Width":NaN,"Height":820})", false},
      {R"({"Width":"NaN","Height":820})", false},
      {R"({"Width":Infinity,"Height":820})", false},
      {R"({"Width":"1280","Height":820})", false},
      {R"({"Width":1280,"Height":820,"Maximized":"true"})", false},
      {R"({"Width":1280,"Height":820,"Maximized":1})", false},
      {R"({"X":64,"Y":32,"Width":1280,"Height":82)", false},
      {R"({"X":64,"Y":32,"Width":1280,"Height":820,"Maximized":false}garbage)", false},
      {"", false},
      {"null", false},
      {"[1280,820]", false},
      {"window state", false},
      {"\xef\xbb\xbf{\"Width\":1280,\"Height\":820}", false},
  };
  // The bytes go into the failure message, so a failing case names itself.
  for (const auto& c : cases) {
    EXPECT_EQ(ov::decodeSavedState(c.bytes).has_value(), c.usable) << c.bytes;
  }
  // Keys in four different letter cases in one object still fill their fields, and the fractional,
  // negative position is kept exactly.
  auto s = ov::decodeSavedState(R"({"x":-5,"Y":-7.5,"WIDTH":420,"height":560,"maximized":true})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->X, -5);
  EXPECT_EQ(s->Y, -7.5);
  EXPECT_EQ(s->Width, 420);
  EXPECT_EQ(s->Height, 560);
  EXPECT_TRUE(s->Maximized);
  // A missing Maximized key decodes as false rather than refusing the object.
  EXPECT_FALSE(ov::decodeSavedState(R"({"Width":1280,"Height":820})")->Maximized);
}

// Overlap is judged against the work area, not the full bounds, and needs at least one pixel. For
// example, X -1279 with Width 1280 spans -1279 to 1 and covers column 0, while X -1280 ends
// exactly at 0 and only touches the edge.
TEST(SavedState, PositionedOnlyWhenTheFrameOverlapsAWorkAreaStrictly) {
  // One 1920 x 1040 work area at the origin, one to its right at 1920.
  const Display left{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true};
  // This work area starts at x 1920, where the first one ends, so a frame at X 1920 overlaps only
  // this one.
  const Display right{2, {1920, 0, 1280, 1024}, {1920, 0, 1280, 984}, 1, false};
  const struct {
    savedState frame;
    std::vector<Display> displays;
    bool positioned;
  } cases[] = {
      {{64, 32, 1280, 820}, {left}, true},
      {{-1279, 32, 1280, 820}, {left}, true},       // one pixel inside the left edge
      {{-1280, 32, 1280, 820}, {left}, false},      // right edge on the left edge
      {{1920, 32, 1280, 820}, {left}, false},       // left edge on the right edge
      {{64, 1040, 1280, 820}, {left}, false},       // top on the work area's bottom (taskbar below)
      {{64, -820, 1280, 820}, {left}, false},       // bottom on the top edge
      {{1920, 32, 1280, 820}, {left, right}, true}, // the second display holds it
      {{64, 32, 1280, 820}, {}, false},
      {{5000, 5000, 1280, 820}, {left, right}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ov::onSomeDisplay(c.frame, c.displays), c.positioned) << c.frame.X << "," << c.frame.Y;
  }
}

// Each test gets a fresh temporary directory, and displays reports a single 1920 x 1080 display
// while counting its calls. put and bytes go straight to window-state.json, so the tests rely on
// stateFile naming that file in the directory.
class StateFile : public ::testing::Test {
 protected:
  void put(const std::string& bytes) {
    // create_directories leaves an existing directory alone, so put can be called several times in
    // one test.
    std::filesystem::create_directories(dir.path());
    ov::test::writeFile(dir.path() / "window-state.json", bytes);
  }
  std::string bytes() { return ov::test::readFile(dir.path() / "window-state.json"); }

  // Declared before path because members initialise in declaration order, and path reads dir.
  ov::test::TempDir dir{"ov-window-state"};
  const std::string path = ov::stateFile(utf8(dir.path()));
  int queries = 0;
  ov::displayQuery displays = [this]() -> ov::Result<std::vector<Display>> {
    ++queries;
    return std::vector<Display>{{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1, true}};
  };
};

// The file must decode before any display query. With no file, or with Width 300 (below 420),
// queries stays at zero.
TEST_F(StateFile, LoadsWithPositionFromTheDisplays) {
  EXPECT_FALSE(ov::loadSavedState(path, displays)) << "no file";
  EXPECT_EQ(queries, 0) << "no display query without a usable file";
  put(R"({"Width":300,"Height":820})");
  EXPECT_FALSE(ov::loadSavedState(path, displays));
  EXPECT_EQ(queries, 0);

  put(R"({"X":64,"Y":32,"Width":1280,"Height":820,"Maximized":true})");
  auto s = ov::loadSavedState(path, displays);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->positioned);
  EXPECT_TRUE(s->Maximized);

  // At X 4000 the frame lies past the display's right edge at 1920. The placement is still
  // returned, just not positioned.
  put(R"({"X":4000,"Y":32,"Width":1280,"Height":820})");
  s = ov::loadSavedState(path, displays);
  ASSERT_TRUE(s) << "a frame on no display is still a placement";
  EXPECT_FALSE(s->positioned);

  put(R"({"X":64,"Y":32,"Width":1280,"Height":820})");
  // The failing query returns an Error result, and loadSavedState still returns the placement,
  // only unpositioned.
  s = ov::loadSavedState(path, [] { return ov::Result<std::vector<Display>>(ov::Error("no displays")); });
  ASSERT_TRUE(s) << "a failed display query still gives the placement";
  EXPECT_FALSE(s->positioned);
}

// The six initialisers are X, Y, Width, Height, Maximized and positioned. Only the first five are
// written, as compact JSON in a fixed key order.
TEST_F(StateFile, WritesTheExactBytesWhole) {
  ASSERT_TRUE(ov::writeSavedState(path, {64, 32, 1280, 820, false, true}));
  EXPECT_EQ(bytes(), R"({"X":64,"Y":32,"Width":1280,"Height":820,"Maximized":false})");
  ASSERT_TRUE(ov::writeSavedState(path, {-12.5, 0.1, 1280.25, 1e5, true, false}));
  // Numbers are written in their shortest form: 1e5 becomes 100000 and 0.1 stays 0.1. Reading back
  // gives the same doubles.
  EXPECT_EQ(bytes(), R"({"X":-12.5,"Y":0.1,"Width":1280.25,"Height":100000,"Maximized":true})");
  auto back = ov::loadSavedState(path, displays);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->X, -12.5);
  EXPECT_EQ(back->Y, 0.1);

  // A write that fails half way leaves the file as it was.
  EXPECT_FALSE(ov::writeSavedState(path, {0, 0, 1920, 1080, false, false}, [] { return false; }));
  EXPECT_EQ(bytes(), R"({"X":-12.5,"Y":0.1,"Width":1280.25,"Height":100000,"Maximized":true})");
}

// The truncated file loads as nothing. stateToSave then uses the current frame alone, and the save
// replaces the whole file.
TEST_F(StateFile, AnUnusableFileIsReplacedWholeByTheNextSave) {
  put(R"({"X":64,"Y":32,"Wid)");
  auto previous = ov::loadSavedState(path, displays);
  EXPECT_FALSE(previous);
  auto next = ov::stateToSave(previous, false, false, [] { return ov::Result<Rect>(Rect{10, 20, 800, 600}); });
  ASSERT_TRUE(next);
  ASSERT_TRUE(ov::writeSavedState(path, *next));
  EXPECT_EQ(bytes(), R"({"X":10,"Y":20,"Width":800,"Height":600,"Maximized":false})");
}

// The cases fix these rules. A normal window saves its current frame. A maximised or full-screen
// window keeps the previous frame without reading the current one. Maximized records only the
// maximised flag, not full screen. Without a previous state, a maximised or full-screen window
// saves nothing. An unreadable frame, or one outside the 420 x 560 to 100000 limits, also saves
// nothing.
TEST(StateToSave, KeepsTheLastNormalFrame) {
  const savedState previous{64, 32, 1280, 820, false, true};
  const Rect now{100, 50, 1000, 700};
  const ov::Error failed("no frame");
  const struct {
    const char* name;
    std::optional<savedState> previous;
    bool maximized;
    bool fullScreen;
    ov::Result<Rect> frame;
    std::optional<savedState> written;
  } cases[] = {
      {"normal", previous, false, false, now, savedState{100, 50, 1000, 700, false, false}},
      {"normal, no file before", std::nullopt, false, false, now, savedState{100, 50, 1000, 700, false, false}},
      {"maximised", previous, true, false, now, savedState{64, 32, 1280, 820, true, false}},
      {"maximised and full screen", previous, true, true, now, savedState{64, 32, 1280, 820, true, false}},
      {"full screen", previous, false, true, now, savedState{64, 32, 1280, 820, false, false}},
      {"maximised, no file before", std::nullopt, true, false, now, std::nullopt},
      {"full screen, no file before", std::nullopt, false, true, now, std::nullopt},
      {"frame unreadable", previous, false, false, failed, std::nullopt},
      {"frame too narrow", previous, false, false, Rect{0, 0, 419, 820}, std::nullopt},
      {"frame too low", previous, false, false, Rect{0, 0, 1280, 559.5}, std::nullopt},
      {"frame 420 x 560", previous, false, false, Rect{0, 0, 420, 560}, savedState{0, 0, 420, 560, false, false}},
      {"frame huge", previous, false, false, Rect{0, 0, 1e9, 820}, std::nullopt},
  };
  for (const auto& c : cases) {
    int frameReads = 0;
    auto got = ov::stateToSave(c.previous, c.maximized, c.fullScreen, [&] {
      ++frameReads;
      return c.frame;
    });
    ASSERT_EQ(got.has_value(), c.written.has_value()) << c.name;
    // The frame is read exactly once when the window is neither maximised nor full screen, and
    // never otherwise.
    EXPECT_EQ(frameReads, c.maximized || c.fullScreen ? 0 : 1) << c.name;
    if (!got) continue;
    // Compared through encodeSavedState, so only the five written fields decide equality.
    EXPECT_EQ(*ov::encodeSavedState(*got), *ov::encodeSavedState(*c.written)) << c.name;
    // Each state to save comes back unpositioned, even when the previous state was positioned.
    EXPECT_FALSE(got->positioned) << c.name;
  }
}

}  // namespace
