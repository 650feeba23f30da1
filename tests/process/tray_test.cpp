// The tray of the real executable: its menu as the core receives it, what
// each entry does, and the picture following the taskbar theme.
#include <gtest/gtest.h>

#include <chrono>

#include "running_app.h"
#include "temp_dir.h"
#include "theme_value.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

const std::string kDefaultMenu =
    R"([{"action":"tray:open","enabled":true,"label":"Open Ostrel Vane"},{"type":"divider"},)"
    R"({"action":"tray:launch","checked":false,"enabled":true,"label":"Open at login","type":"checkbox"},)"
    R"({"action":"tray:keep","checked":true,"enabled":true,"label":"Keep running when the window is closed",)"
    R"("type":"checkbox"},{"type":"divider"},{"action":"tray:quit","enabled":true,"label":"Quit Ostrel Vane"}])";

TEST(Tray, MenuAndEachEntrysAction) {
  StartedApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  ASSERT_TRUE(core.waitForCall("setTrayMenu"));
  auto menus = core.calls("setTrayMenu");
  const std::uint32_t tray = static_cast<std::uint32_t>(std::stoul(menus[0].args.at(0)));
  EXPECT_EQ(menus[0].text(1), kDefaultMenu);
  EXPECT_EQ(core.tray(tray).text("title"), "Ostrel Vane");
  auto choose = [&](const std::string& action) {
    ASSERT_TRUE(core.raise("tray", {std::to_string(tray), quote(action)}, "thread").ok) << action;
  };

  // A second window, then keep running turned off from the menu: the file,
  // both pages and the menu follow.
  run.call(1, "open_url", R"({"url":"https://app.ostrelvane.com/second"})");
  ASSERT_TRUE(core.waitForCall("setWebviewNavigationRules", 2));
  const std::uint32_t second = core.webviews().back();
  choose("tray:keep");
  ASSERT_TRUE(core.waitForCall("setTrayMenu", 2));
  const std::string prefs = R"({"event":"ov:prefs","payload":{"launchAtLogin":false,"closeToTray":false,"tray":true}})";
  for (std::uint32_t v : {run.view, second}) {
    bool got = false;
    for (int i = 0; !got && i < 3000; ++i, std::this_thread::sleep_for(10ms)) got = run.received(prefs, v);
    EXPECT_TRUE(got) << v;
  }
  EXPECT_NE(core.calls("setTrayMenu")[1].text(1).find(R"("action":"tray:keep","checked":false)"), std::string::npos);
  EXPECT_EQ(readFile(run.userFile("desktop.json")), "{\n  \"closeToTray\": false\n}");

  // Open brings the main window back.
  ASSERT_TRUE(core.setWindow(run.window, {"visible=0"}).ok);
  choose("tray:open");
  ASSERT_TRUE(core.waitForCall("showWindow"));
  EXPECT_TRUE(core.window(run.window).flag("visible"));

  // Quit ends the process, saving the placement first.
  choose("tray:quit");
  ProcessResult ended = run.app.wait(60s);
  EXPECT_FALSE(ended.timedOut);
  EXPECT_EQ(ended.exitCode, 0u) << ended.err;
  EXPECT_FALSE(run.userFile("window-state.json").empty());
}

// The real registry value under Wine: the tray's picture follows it.
TEST(Tray, TaskbarThemeChangeSwapsThePicture) {
  RealThemeValue restore;
  RealThemeValue::set(0);
  StartedApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  ASSERT_TRUE(core.waitForCall("setTrayMenu"));
  const std::uint32_t tray = core.trays().front();
  EXPECT_TRUE(core.tray(tray).text("image").ends_with("\\views\\assets\\tray.ico")) << core.tray(tray).text("image");

  // The watcher starts after the tray and reads the value once before it
  // waits: a change made before that read goes unseen. So the value is turned
  // over until a picture arrives; each picture must be the one for the value
  // set last. Two in a row show both ways.
  auto expected = [](DWORD light) {
    return std::string(light ? "\\views\\assets\\tray-light.ico" : "\\views\\assets\\tray.ico");
  };
  DWORD light = 0;
  for (unsigned picture = 0; picture < 2; ++picture) {
    SCOPED_TRACE(picture);
    bool arrived = false;
    for (int round = 0; !arrived && round < 20; ++round) {
      light = !light;
      RealThemeValue::set(light);
      arrived = core.waitForCall("setTrayImage", picture + 1, 3s);
    }
    ASSERT_TRUE(arrived) << "the picture did not follow the theme";
    const std::string image = core.calls("setTrayImage")[picture].text(1);
    EXPECT_TRUE(image.ends_with(expected(light))) << image;
    EXPECT_EQ(core.tray(tray).text("image"), image);
  }

  ASSERT_TRUE(core.raise("quit", {}, "thread").ok);
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

}  // namespace
