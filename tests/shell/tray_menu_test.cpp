/*
 * Tests the tray and menu helpers by running tables of inputs through them. They cover the tray
 * menu JSON built from labels and two checkbox states, default filling for application menu items,
 * decoding and merging tray label overrides, mapping a sender id, action string and focus state to
 * a tray step, turning over one preference per toggle, and choosing the tray icon file by taskbar
 * theme. Most checks compare encoded JSON text, so the expected strings also fix key order and
 * escaping.
 */
#include "tray_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

using step = ov::trayStep::kind;

// Copies the char8_t bytes of u8string into a std::string so a non-ASCII temporary path reaches
// the helpers as unchanged UTF-8.
std::string utf8(const std::filesystem::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The second argument sets the "Open at login" checkbox and the third sets "Keep running". Keys
// come out sorted, and the menu is four actions separated by two dividers.
TEST(TrayMenu, TheCoreReceivesFourEntriesInThreeGroups) {
  EXPECT_EQ(*ov::trayMenuJSON(ov::trayLabels{}, false, true),
            R"([{"action":"tray:open","enabled":true,"label":"Open Ostrel Vane"},{"type":"divider"},)"
            R"({"action":"tray:launch","checked":false,"enabled":true,"label":"Open at login","type":"checkbox"},)"
            R"({"action":"tray:keep","checked":true,"enabled":true,"label":"Keep running when the window is closed","type":"checkbox"},)"
            R"({"type":"divider"},{"action":"tray:quit","enabled":true,"label":"Quit Ostrel Vane"}])");

  ov::trayLabels labels;
  labels.Open = "Öffnen <Ostrel & Vane>";
  labels.Quit = "Beenden\n\"jetzt\"";
  EXPECT_EQ(*ov::trayMenuJSON(labels, true, false),
            R"([{"action":"tray:open","enabled":true,"label":"Öffnen \u003cOstrel \u0026 Vane\u003e"},{"type":"divider"},)"
            R"({"action":"tray:launch","checked":true,"enabled":true,"label":"Open at login","type":"checkbox"},)"
            R"({"action":"tray:keep","checked":false,"enabled":true,"label":"Keep running when the window is closed","type":"checkbox"},)"
            R"({"type":"divider"},{"action":"tray:quit","enabled":true,"label":"Beenden\n\"jetzt\""}])");
}

// From the table: a type of exactly "separator" or "divider" becomes a bare divider and drops
// every other key. A known role, matched case-sensitively, supplies its label when the label is
// missing, empty or not a string. An unknown role gets an empty label. "enabled" is added as true
// only when absent, so false and null survive. Submenu arrays lose non-object entries and are
// filled recursively, while a non-array submenu passes through untouched.
TEST(MenuWithDefaults, OneItemAtATime) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"type":"separator","label":"x"})", R"({"type":"divider"})"},
      {R"({"type":"divider","action":"a"})", R"({"type":"divider"})"},
      // Each role of the table gives its label.
      {R"({"role":"about"})", R"({"enabled":true,"label":"About","role":"about"})"},
      {R"({"role":"quit"})", R"({"enabled":true,"label":"Quit","role":"quit"})"},
      {R"({"role":"hide"})", R"({"enabled":true,"label":"Hide","role":"hide"})"},
      {R"({"role":"hideOthers"})", R"({"enabled":true,"label":"Hide Others","role":"hideOthers"})"},
      {R"({"role":"showAll"})", R"({"enabled":true,"label":"Show All","role":"showAll"})"},
      {R"({"role":"minimize"})", R"({"enabled":true,"label":"Minimize","role":"minimize"})"},
      {R"({"role":"zoom"})", R"({"enabled":true,"label":"Zoom","role":"zoom"})"},
      {R"({"role":"close"})", R"({"enabled":true,"label":"Close","role":"close"})"},
      {R"({"role":"toggleFullScreen"})", R"({"enabled":true,"label":"Toggle Full Screen","role":"toggleFullScreen"})"},
      {R"({"role":"undo"})", R"({"enabled":true,"label":"Undo","role":"undo"})"},
      {R"({"role":"redo"})", R"({"enabled":true,"label":"Redo","role":"redo"})"},
      {R"({"role":"cut"})", R"({"enabled":true,"label":"Cut","role":"cut"})"},
      {R"({"role":"copy"})", R"({"enabled":true,"label":"Copy","role":"copy"})"},
      {R"({"role":"paste"})", R"({"enabled":true,"label":"Paste","role":"paste"})"},
      {R"({"role":"selectAll"})", R"({"enabled":true,"label":"Select All","role":"selectAll"})"},
      {R"({"role":"launchRockets"})", R"({"enabled":true,"label":"","role":"launchRockets"})"},
      {R"({"role":"Copy"})", R"({"enabled":true,"label":"","role":"Copy"})"},
      {R"({"label":"","role":"paste"})", R"({"enabled":true,"label":"Paste","role":"paste"})"},
      {R"({"label":5,"role":"cut"})", R"({"enabled":true,"label":"Cut","role":"cut"})"},
      {R"({"label":"Mine","role":"cut"})", R"({"enabled":true,"label":"Mine","role":"cut"})"},
      {R"({"label":5,"role":""})", R"({"enabled":true,"label":5,"role":""})"},
      {R"({"enabled":false})", R"({"enabled":false})"},
      {R"({"enabled":null})", R"({"enabled":null})"},
      {R"({"type":"separator ","x":1})", R"({"enabled":true,"type":"separator ","x":1})"},
      {R"({"type":5,"accelerator":"Ctrl+Q"})", R"({"accelerator":"Ctrl+Q","enabled":true,"type":5})"},
      {R"({"submenu":[1,{"role":"undo"},"x",{"type":"separator","role":"redo"}]})",
       R"({"enabled":true,"submenu":[{"enabled":true,"label":"Undo","role":"undo"},{"type":"divider"}]})"},
      {R"({"submenu":[{"submenu":[{"role":"redo"}]}]})",
       R"({"enabled":true,"submenu":[{"enabled":true,"submenu":[{"enabled":true,"label":"Redo","role":"redo"}]}]})"},
      {R"({"submenu":{"role":"undo"}})", R"({"enabled":true,"submenu":{"role":"undo"}})"},
  };
  // json::decode returns a falsy value on success. The copy in before confirms that
  // menuWithDefaults leaves its caller's item unchanged.
  for (const auto& c : cases) {
    json::Value item;
    ASSERT_FALSE(json::decode(std::string_view(c.in), item)) << c.in;
    const json::Value before = item;
    auto out = ov::menuWithDefaults({item});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(json::encode(out[0]).text, c.out) << c.in;
    EXPECT_EQ(item, before) << "the input stays as it was: " << c.in;
  }
  // An empty list stays empty rather than gaining default entries.
  EXPECT_EQ(json::encode(json::Value::array(ov::menuWithDefaults({}))).text, "[]");
}

// The cases show the decode rules. The top level must be an object or null, and keys match
// case-insensitively, so OPEN and KeepRunning count. Unknown keys are ignored. A known key holding
// a number, array or bool fails the whole decode, even alongside a valid key. An empty string or
// null decodes but leaves the default in place after merging.
TEST(TrayLabels, DecodeAndMerge) {
  // 1 << 20 is 1048576 bytes, which shows that a label of that size is accepted and merged without
  // being cut.
  const std::string big(1 << 20, 'x');
  const struct {
    std::string raw;
    bool decodes;
    ov::trayLabels after;  // starting from the defaults
  } cases[] = {
      {R"({"open":"Öffnen","tooltip":"OV"})", true,
       {"Öffnen", "Open at login", "Keep running when the window is closed", "Quit Ostrel Vane", "OV"}},
      {R"({"OPEN":"Öffnen","KeepRunning":"Weiter","other":[1]})", true,
       {"Öffnen", "Open at login", "Weiter", "Quit Ostrel Vane", "Ostrel Vane"}},
      {R"({"quit":""})", true, {}},
      {R"({"quit":null})", true, {}},
      {"null", true, {}},
      {"{}", true, {}},
      {R"({"launchAtLogin":")" + big + R"("})", true,
       {"Open Ostrel Vane", big, "Keep running when the window is closed", "Quit Ostrel Vane", "Ostrel Vane"}},
      {R"({"quit":"Bye","open":5})", false, {}},
      {R"({"open":["x"]})", false, {}},
      {R"({"open":true})", false, {}},
      {R"(["Open"])", false, {}},
      {R"("Open")", false, {}},
      {R"({"open":"x")", false, {}},
      {"", false, {}},
  };
  // Only the first 80 characters of raw are printed on failure, so the 1 MiB case does not flood
  // the log.
  for (const auto& c : cases) {
    auto decoded = ov::decodeTrayLabels(json::Raw{c.raw});
    ASSERT_EQ(decoded.has_value(), c.decodes) << c.raw.substr(0, 80);
    if (!decoded) continue;
    ov::trayLabels labels;
    ov::mergeTrayLabels(labels, *decoded);
    // Both sides are encoded with the same field list, so one string comparison checks every label
    // field at once.
    EXPECT_EQ(json::encode(labels, ov::trayLabelsFields()).text, json::encode(c.after, ov::trayLabelsFields()).text)
        << c.raw.substr(0, 80);
  }
}

TEST(TrayLabels, AHugeLabelStillMakesAMenu) {
  ov::trayLabels labels;
  labels.Quit = std::string(1 << 20, '&');
  auto menu = ov::trayMenuJSON(labels, false, false);
  ASSERT_TRUE(menu);
  json::Value back;
  ASSERT_FALSE(json::decode(std::string_view(*menu), back));
  // Index 5 is the Quit entry: open, divider, launch, keep, divider, quit.
  EXPECT_EQ(back.items().at(5).find("label")->asString(), labels.Quit);
}

// The rules, in the order the table shows them: the four tray: actions win regardless of sender or
// focus. "zoom:" followed by any text gives a zoom step carrying that text, and an exact
// "view:reload" gives a reload, but both only when a window is focused. Otherwise a sender equal
// to a nonzero tray id counts as an icon click and shows the main window. Anything else does
// nothing. Matching is exact and case-sensitive.
TEST(TrayAction, FirstMatchingRule) {
  const std::uint32_t tray = 7;
  const struct {
    std::uint32_t from;
    const char* action;
    bool focused;
    std::uint32_t trayID;
    step what;
    const char* zoom;
  } cases[] = {
      {tray, "tray:open", false, tray, step::showMain, ""},
      {0, "tray:open", false, tray, step::showMain, ""},
      {99, "tray:open", true, 0, step::showMain, ""},
      {99, "tray:quit", false, tray, step::quit, ""},
      {0, "tray:launch", false, tray, step::toggleLaunch, ""},
      {0, "tray:keep", true, tray, step::toggleKeep, ""},
      {0, "zoom:in", true, tray, step::zoom, "in"},
      {0, "zoom:", true, tray, step::zoom, ""},
      {0, "zoom:1.25", true, 0, step::zoom, "1.25"},
      {0, "view:reload", true, tray, step::reload, ""},
      // Without a focused window these fall through to the icon click.
      {tray, "zoom:in", false, tray, step::showMain, ""},
      {tray, "view:reload", false, tray, step::showMain, ""},
      {99, "zoom:in", false, tray, step::nothing, ""},
      // A click on the icon: any other action with the tray's own id.
      {tray, "", false, tray, step::showMain, ""},
      {tray, "clicked", true, tray, step::showMain, ""},
      {99, "clicked", true, tray, step::nothing, ""},
      {0, "", false, 0, step::nothing, ""},
      {tray, "TRAY:QUIT", false, tray, step::showMain, ""},
      {0, "tray:quit ", false, tray, step::nothing, ""},
      {0, "view:reload2", true, tray, step::nothing, ""},
  };
  // zoomStep is checked on every case, so non-zoom steps must leave it empty.
  for (const auto& c : cases) {
    auto got = ov::readTrayAction(c.from, c.action, c.focused, c.trayID);
    EXPECT_EQ(got.what, c.what) << c.action << " from " << c.from;
    EXPECT_EQ(got.zoomStep, c.zoom) << c.action;
  }
}

// The result of toggleChange carries only the flipped field as the negation of its current value.
// The untouched field reads false, as with CloseToTray after toggleLaunch and LaunchAtLogin after
// toggleKeep.
TEST(TrayAction, TogglesTurnOneFieldOver) {
  const ov::desktopPrefs now{true, false, true};
  auto launch = ov::toggleChange(step::toggleLaunch, now);
  EXPECT_EQ(launch.LaunchAtLogin, false);
  EXPECT_FALSE(launch.CloseToTray);
  auto keep = ov::toggleChange(step::toggleKeep, now);
  EXPECT_FALSE(keep.LaunchAtLogin);
  EXPECT_EQ(keep.CloseToTray, true);
}

// trayIcon looks for views/assets/tray.ico and tray-light.ico under the resources path and returns
// an empty string when neither exists.
TEST(TrayIcon, PictureForTheTaskbarTheme) {
  ov::test::TempDir dir("ov-tray-icon");
  const std::string resources = utf8(dir.path());
  EXPECT_EQ(ov::trayIcon(false, resources), "");
  EXPECT_EQ(ov::trayIcon(true, resources), "");

  std::filesystem::create_directories(dir.path() / "views" / "assets");
  ov::test::writeFile(dir.path() / "views" / "assets" / "tray.ico", "dark");
  const std::string dark = ov::trayIcon(false, resources);
  EXPECT_EQ(ov::test::readFile(std::filesystem::u8path(dark)), "dark");
  // A light taskbar falls back to tray.ico until tray-light.ico exists.
  EXPECT_EQ(ov::trayIcon(true, resources), dark) << "no light picture: the dark one";

  ov::test::writeFile(dir.path() / "views" / "assets" / "tray-light.ico", "light");
  EXPECT_EQ(ov::test::readFile(std::filesystem::u8path(ov::trayIcon(true, resources))), "light");
  // Adding the light file never changes the picture chosen for a dark taskbar.
  EXPECT_EQ(ov::trayIcon(false, resources), dark);

  // A size of 0 falls back to 16, while 20 is returned as given.
  EXPECT_EQ(ov::smallIconSize(0), 16);
  EXPECT_EQ(ov::smallIconSize(20), 20);
}

}  // namespace
