// Notifications of the real executable: a balloon whose click opens its page
// in the main window, and the core's notifications when the popups cannot
// start.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "running_app.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

constexpr UINT kNoticeIcon = WM_APP + 3;  // the popups' icon callback message
constexpr UINT kBalloonUserClick = 0x0405;

// The hidden message-only windows of that process; the popups' is among
// them. Found without their class name: under Wine the name's atom can go
// when another process that registered the same name ends.
std::vector<HWND> hiddenWindows(DWORD pid) {
  std::vector<HWND> out;
  for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr));) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) out.push_back(w);
  }
  return out;
}

// Clicks the balloon of notification `id` as the notification area reports
// it, until the click has done what `done` looks for or `limit` has passed. A
// click that comes before the balloon is up finds nothing and changes
// nothing, so it is sent again.
template <class Done>
bool clickUntil(StartedApp& run, std::uint32_t id, Done done, std::chrono::milliseconds limit) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
    for (HWND window : hiddenWindows(run.app.process().pid())) {
      PostMessageW(window, kNoticeIcon, id, MAKELPARAM(kBalloonUserClick, id));
    }
    for (int i = 0; i < 10; ++i, std::this_thread::sleep_for(10ms)) {
      if (done()) return true;
    }
  }
  return false;
}

TEST(Notices, ABalloonsClickOpensItsPageInTheMainWindow) {
  // The test session holds the desktop and its notification area for the
  // whole run (tools/wine-session.sh).
  ASSERT_NE(FindWindowW(L"Shell_TrayWnd", nullptr), nullptr) << "no notification area";
  StartedApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  const std::string notice =
      R"({"title":"Ada is calling","body":"Pick up in Ostrel Vane","target":"/call/42?v=1#top","sound":true})";
  EXPECT_EQ(run.call(1, "notify", notice), R"({"id":1,"ok":true,"result":null})");

  // The screenshot test takes its picture of the balloon here.
  if (std::getenv("OV_BALLOON_SCREENSHOT")) {
    std::cout << "balloon shown" << std::endl;
    std::string line;
    std::getline(std::cin, line);
  }

  ASSERT_TRUE(core.setWindow(run.window, {"visible=0"}).ok);
  const std::string opened = R"({"event":"ov:open","payload":"/call/42?v=1#top"})";
  auto pageOpened = [&] { return run.received(opened) && core.window(run.window).flag("visible"); };
  ASSERT_TRUE(clickUntil(run, 1, pageOpened, 60s));

  EXPECT_TRUE(core.calls("showNotification").empty());

  ASSERT_TRUE(core.raise("quit", {}, "thread").ok);
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

TEST(Notices, WithoutPopupsOneDiagnosticAndTheCoresNotificationInstead) {
  AppOptions options;
  // The popups' window class taken before they start.
  options.env = {{"OV_STANDIN_SCRIPT", "window_class\t\"OstrelVaneNotifications\""}};
  StartedApp run(options);
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  EXPECT_EQ(run.call(1, "notify", R"({"title":"Ada is calling","body":"Pick up","target":"/call/42","sound":true})"),
            R"({"id":1,"ok":true,"result":null})");
  EXPECT_EQ(run.call(2, "notify", R"({"title":"Missed call","body":"Ada"})"), R"({"id":2,"ok":true,"result":null})");
  auto shown = core.calls("showNotification");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].args, (std::vector<std::string>{quote("Ada is calling"), quote("Pick up"), quote(""), "0"}));
  EXPECT_EQ(shown[1].args, (std::vector<std::string>{quote("Missed call"), quote("Ada"), quote(""), "1"}));

  ASSERT_TRUE(core.raise("quit", {}, "thread").ok);
  ProcessResult ended = run.app.wait(60s);
  EXPECT_EQ(ended.exitCode, 0u);
  EXPECT_EQ(ended.err, "ostrel-vane: notifications without clicks: RegisterClassExW: Class already exists.\n");
}

}  // namespace
