// Notifications through the shell when the popups cannot start: one
// diagnostic, then the core's own notification for each.
#include <string>

#include "shell_fixture.h"

namespace {

using namespace ov::test;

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
