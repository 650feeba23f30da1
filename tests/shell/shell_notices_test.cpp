// Notifications through the shell: the popups with the bundle's pictures,
// and, when they cannot start, one diagnostic, then the core's own
// notification for each.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The fixture first: <windows.h> renames some of the core's operations.
#include "shell_fixture.h"
// clang-format off
#include "host_paths.h"
#include "icon_colour.h"
#include <shellapi.h>
// clang-format on

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

TEST_F(ShellTest, PopupsShowTheTrayPictureInTheAreaAndTheAppIconInTheBalloon) {
  // Pictures told apart by colour: the tray's green, the application's yellow.
  const auto assets = dir.path() / "Resources" / "views" / "assets";
  const auto data = hostPath(OV_SOURCE_DIR) / "tests" / "winnotify" / "data";
  std::filesystem::create_directories(assets);
  std::filesystem::copy_file(data / "green.ico", assets / "tray.ico");
  std::filesystem::copy_file(data / "yellow.ico", assets / "icon.ico");
  // Outlives the test: the popups live until the process ends.
  struct balloons {
    std::mutex mu;
    std::condition_variable up;
    std::optional<winnotify::ShellCall> first;
  };
  auto seen = std::make_shared<balloons>();
  sh->noticeSeam.shellCalls = [seen](const winnotify::ShellCall& call) {
    if (call.message != NIM_MODIFY) return;
    std::lock_guard lock(seen->mu);
    if (!seen->first) seen->first = call;
    seen->up.notify_all();
  };
  auto w = openMain();
  ASSERT_TRUE(w);

  EXPECT_EQ(request(w, 1, "notify", R"({"title":"Call","body":"Ada","target":"/call/1"})"),
            R"({"id":1,"ok":true,"result":null})");
  std::unique_lock lock(seen->mu);
  ASSERT_TRUE(seen->up.wait_for(lock, 60s, [&] { return seen->first.has_value(); })) << "no balloon";
  EXPECT_TRUE(seen->first->ok);
  EXPECT_EQ(centreColour(reinterpret_cast<HICON>(seen->first->icon)), kGreen) << "in the notification area";
  EXPECT_EQ(centreColour(reinterpret_cast<HICON>(seen->first->balloonIcon)), kYellow) << "in the balloon";
}

TEST_F(ShellTest, WithoutPopupsOneDiagnosticAndTheCoresNotificationForEach) {
  // The popups' window class is taken, so they cannot start in this process.
  ASSERT_TRUE(core->command("window_class", {quote("OstrelVaneNotifications")}).ok);
  auto w = openMain();
  ASSERT_TRUE(w);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(request(w, 1, "notify", R"({"title":"Call","subtitle":"never shown","body":"Ada","target":"/call/1","sound":true})"),
            R"({"id":1,"ok":true,"result":null})");
  EXPECT_EQ(request(w, 2, "notify", R"({"title":"Missed","body":"Ada called"})"), R"({"id":2,"ok":true,"result":null})");
  // A title the core cannot take is the command's error.
  std::string refused = request(w, 3, "notify", R"({"title":"a\u0000b","body":"x"})");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ostrel-vane: notifications without clicks: RegisterClassExW: Class already exists.\n");
  EXPECT_NE(refused.find(R"("ok":false)"), std::string::npos) << refused;
  EXPECT_NE(refused.find("notification title contains an interior null byte"), std::string::npos) << refused;

  auto shown = core->calls("showNotification");
  ASSERT_EQ(shown.size(), 2u);
  // Title, body, no subtitle, and silent exactly when no sound was asked for.
  EXPECT_EQ(shown[0].args, (std::vector<std::string>{quote("Call"), quote("Ada"), quote(""), "0"}));
  EXPECT_EQ(shown[1].args, (std::vector<std::string>{quote("Missed"), quote("Ada called"), quote(""), "1"}));
}

}  // namespace
