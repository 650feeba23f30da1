/*
 * Checks the mini call window's placement rules and its saved-frame file. miniPlace gives the
 * default corner of an area, and miniRestore brings a saved frame back onto a display.
 * miniFrameFrom picks between the two from the saved frame, the display list, the primary area and
 * the main window. miniFrameBytes and decodeMiniFrame turn a frame into file text and back.
 * saveMiniFrame and readMiniFrame do the same through a file on disk.
 */
#include "minicall_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "userfiles.h"

namespace {

using electrobun::Rect;
using ov::test::readFile;
using ov::test::writeFile;

// Results are compared as text, so a failure prints both frames and an empty result reads "none".
// std::to_string keeps six decimals, so differences smaller than 1e-6 are not seen.
std::string show(const std::optional<Rect>& r) {
  if (!r) return "none";
  return std::to_string(r->X) + "," + std::to_string(r->Y) + " " + std::to_string(r->Width) + "x" +
         std::to_string(r->Height);
}

// Serves as the primary display's area in most cases below.
const Rect kHD{0, 0, 1920, 1040};

TEST(MiniPlace, BottomRightCornerOfTheArea) {
  struct placeCase {
    Rect area;
    Rect frame;
  };
  // The expected frames sit 24 from the right and bottom edges, at most 340x400. For kHD: x =
  // 1920-340-24 = 1556 and y = 1040-400-24 = 616. On a low area the height becomes the area height
  // less 48, so 400-48 = 352 with y at 24.
  const std::vector<placeCase> cases = {
      {kHD, {1556, 616, 340, 400}},
      {{0, 0, 1280, 800}, {916, 376, 340, 400}},
      {{0, 0, 800, 400}, {436, 24, 340, 352}},  // low area: 48 less than its height
      {{0, 0, 800, 448}, {436, 24, 340, 400}},
      {{-1920, -200, 1920, 1080}, {-364, 456, 340, 400}},
      {{1920, 0, 2560, 1400}, {4116, 976, 340, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.area));
    EXPECT_EQ(show(ov::miniPlace(c.area)), show(c.frame));
  }
}

TEST(MiniRestore, BroughtBackIntoTheAreaOfItsCentre) {
  struct restoreCase {
    const char* what;
    Rect frame;
    std::vector<Rect> areas;
    std::optional<Rect> want;
  };
  const Rect left{-1280, 0, 1280, 1000};
  // The cases show the rules. Frames under 220x180 are refused. The centre must lie in an area,
  // and the right edge counts as outside: 1750+170 = 1920 gives none, while -170+170 = 0 is kept.
  // The frame is then pulled inside, so 1700+340 = 2040 moves x to 1920-340 = 1580. A frame larger
  // than its area is cut to the area.
  const std::vector<restoreCase> cases = {
      {"inside, unchanged", {100, 100, 340, 400}, {kHD}, Rect{100, 100, 340, 400}},
      {"too narrow", {100, 100, 200, 300}, {kHD}, std::nullopt},
      {"too low", {100, 100, 300, 179}, {kHD}, std::nullopt},
      {"smallest", {100, 100, 220, 180}, {kHD}, Rect{100, 100, 220, 180}},
      {"zero", {0, 0, 0, 0}, {kHD}, std::nullopt},
      {"negative size", {500, 500, -340, -400}, {kHD}, std::nullopt},
      {"centre past the right edge", {1800, 100, 340, 400}, {kHD}, std::nullopt},
      {"centre inside, pulled in", {1700, 100, 340, 400}, {kHD}, Rect{1580, 100, 340, 400}},
      {"centre on the right edge", {1750, 100, 340, 400}, {kHD}, std::nullopt},
      {"centre on the left edge", {-170, 100, 340, 400}, {kHD}, Rect{0, 100, 340, 400}},
      {"larger than the area", {-100, -150, 1000, 900}, {{0, 0, 800, 600}}, Rect{0, 0, 800, 600}},
      {"huge, centred", {-1e300, -1e300, 2e300, 2e300}, {kHD}, Rect{0, 0, 1920, 1040}},
      {"on a display left of the primary", {-1300, 800, 400, 300}, {kHD, left}, Rect{-1280, 700, 400, 300}},
      {"first area that holds the centre", {0, 0, 400, 400}, {{0, 0, 300, 300}, {100, 100, 300, 300}},
       Rect{0, 0, 300, 300}},
      {"display gone", {3000, 100, 340, 400}, {kHD}, std::nullopt},
      {"no displays", {100, 100, 340, 400}, {}, std::nullopt},
      {"not a number", {NAN, 100, 340, 400}, {kHD}, std::nullopt},
      {"infinite", {INFINITY, 100, 340, 400}, {kHD}, std::nullopt},
      {"infinitely wide", {0, 100, INFINITY, 400}, {kHD}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(ov::miniRestore(c.frame, c.areas)), show(c.want));
  }
}

TEST(MiniFrame, SavedPlaceOrTheCornerOfTheMainWindowsDisplay) {
  const Rect second{1920, 0, 2560, 1400};
  const std::vector<Rect> both{kHD, second};
  struct frameCase {
    const char* what;
    ov::miniPlaceInputs in;
    Rect want;
  };
  // With no primary, or a primary of zero width, the corner of a 1280x800 area is used (916,376).
  // A saved frame is kept only when the display list is known and miniRestore accepts it.
  // Otherwise the corner of the display holding the main window's centre is used, and failing that
  // the primary's corner.
  const std::vector<frameCase> cases = {
      {"nothing known", {}, {916, 376, 340, 400}},
      {"primary only", {std::nullopt, both, kHD, std::nullopt}, {1556, 616, 340, 400}},
      {"primary with no width", {std::nullopt, both, Rect{0, 0, 0, 1040}, std::nullopt}, {916, 376, 340, 400}},
      {"main window on the second display",
       {std::nullopt, both, kHD, Rect{2000, 100, 1280, 820}},
       {4116, 976, 340, 400}},
      {"main window on no display", {std::nullopt, both, kHD, Rect{9000, 0, 100, 100}}, {1556, 616, 340, 400}},
      {"main window, display query failed", {std::nullopt, std::nullopt, kHD, Rect{2000, 100, 1280, 820}},
       {1556, 616, 340, 400}},
      {"saved and restored", {Rect{2500, 300, 400, 500}, both, kHD, Rect{0, 0, 1280, 820}}, {2500, 300, 400, 500}},
      {"saved on a display that is gone",
       {Rect{2500, 300, 400, 500}, std::vector<Rect>{kHD}, kHD, std::nullopt},
       {1556, 616, 340, 400}},
      {"saved too small", {Rect{100, 100, 200, 300}, both, kHD, std::nullopt}, {1556, 616, 340, 400}},
      {"saved, display query failed", {Rect{100, 100, 340, 400}, std::nullopt, kHD, std::nullopt},
       {1556, 616, 340, 400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(ov::miniFrameFrom(c.in)), show(c.want));
  }
}

// Members are written in sorted key order. Whole numbers carry no decimals, and large values use
// exponent form such as 1e+22.
TEST(MiniFile, ExactBytes) {
  EXPECT_EQ(ov::miniFrameBytes({1556, 616, 340, 400}), R"({"Height":400,"Width":340,"X":1556,"Y":616})");
  EXPECT_EQ(ov::miniFrameBytes({-100.5, -0.25, 220, 180}), R"({"Height":180,"Width":220,"X":-100.5,"Y":-0.25})");
  EXPECT_EQ(ov::miniFrameBytes({0.1, 0, 1e22, 180}), R"({"Height":180,"Width":1e+22,"X":0.1,"Y":0})");
  // Frames below the minimum size or with a non-finite member give no bytes.
  for (const Rect& unsaved : {Rect{0, 0, 219.9, 400}, Rect{0, 0, 340, 179}, Rect{}, Rect{NAN, 0, 340, 400},
                              Rect{0, 0, INFINITY, 400}, Rect{0, 0, NAN, 400}}) {
    SCOPED_TRACE(show(unsaved));
    EXPECT_EQ(ov::miniFrameBytes(unsaved), std::nullopt);
  }
}

TEST(MiniFile, Decoding) {
  struct fileCase {
    std::string text;
    std::optional<Rect> want;
  };
  // Keys are matched in either case, and members that are missing read as zero. "{}" and "null"
  // give an empty frame. Non-objects, strings for numbers, overflowing or NaN numbers and trailing
  // text give none.
  const std::vector<fileCase> cases = {
      {R"({"Height":400,"Width":340,"X":1556,"Y":616})", Rect{1556, 616, 340, 400}},
      {R"({"x":-5,"y":7.5,"width":300,"height":200})", Rect{-5, 7.5, 300, 200}},
      {R"({"X":1,"other":"x","Width":300})", Rect{1, 0, 300, 0}},
      {"{}", Rect{}},
      {"null", Rect{}},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {"[1,2,3,4]", std::nullopt},
      {R"({"X":"1"})", std::nullopt},
      {R"({"X":1e400,"Y":0,"Width":340,"Height":400})", std::nullopt},
      {R"({"X":NaN})", std::nullopt},
      {R"({"X":1,"Y":2,"Width":340,"Height":400} x)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(show(ov::decodeMiniFrame(c.text)), show(c.want));
  }
}

class MiniFileOnDisk : public ::testing::Test {
 protected:
  ov::test::TempDir dir;
  // The "user data" folder is not made here, so the first save must create it.
  std::filesystem::path file = dir.path() / "user data" / "call-mini.json";
};

TEST_F(MiniFileOnDisk, SavedFramesComeBack) {
  EXPECT_EQ(ov::readMiniFrame(file.string()), std::nullopt) << "no file";
  ASSERT_TRUE(ov::saveMiniFrame(file.string(), {1556, 616, 340, 400})) << "folders made as needed";
  EXPECT_EQ(readFile(file), R"({"Height":400,"Width":340,"X":1556,"Y":616})");
  EXPECT_EQ(show(ov::readMiniFrame(file.string())), show(Rect{1556, 616, 340, 400}));

  // Too small: the file stays as it was.
  EXPECT_FALSE(ov::saveMiniFrame(file.string(), {0, 0, 200, 300}));
  // A refused save leaves the earlier bytes in place.
  EXPECT_EQ(readFile(file), R"({"Height":400,"Width":340,"X":1556,"Y":616})");
}

TEST_F(MiniFileOnDisk, ABadFileGivesTheDefaultPlaceAndTheNextSaveReplacesItWhole) {
  // Bad files are an empty one, cut-off JSON, a negative width, an overflowing width, and a good
  // object followed by a long tail.
  for (const std::string& bad : {std::string(), std::string("{\"X\": 1, \"Wid"),
                                std::string(R"({"X":0,"Y":0,"Width":-340,"Height":400})"),
                                std::string(R"({"X":0,"Y":0,"Width":1e999,"Height":400})"),
                                R"({"Height":400,"Width":340,"X":1556,"Y":616})" + std::string(4096, ' ') + "x"}) {
    SCOPED_TRACE(bad.substr(0, 60));
    std::filesystem::create_directories(file.parent_path());
    writeFile(file, bad);
    // Each bad file reads to something the chooser rejects, so the primary's corner is used.
    ov::miniPlaceInputs in{ov::readMiniFrame(file.string()), std::vector<Rect>{kHD}, kHD, std::nullopt};
    EXPECT_EQ(show(ov::miniFrameFrom(in)), show(Rect{1556, 616, 340, 400}));
    ASSERT_TRUE(ov::saveMiniFrame(file.string(), {10, 20, 300, 200}));
    // The exact bytes show that the new text replaces the old file whole and none of its longer
    // tail remains.
    EXPECT_EQ(readFile(file), R"({"Height":200,"Width":300,"X":10,"Y":20})");
  }
}

}  // namespace
