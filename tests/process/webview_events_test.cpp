// Web-view events of the real executable: new-window requests and the
// request ids a navigation forgets.
#include <gtest/gtest.h>

#include <chrono>

#include "running_app.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

TEST(WebviewEvents, NewWindowRequestsOpenAppWindowsOrGoOutside) {
  StartedApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  auto newWindow = [&](const std::string& detail) {
    ASSERT_TRUE(core.raise("webview-event", {std::to_string(run.view), quote("new-window-open"), quote(detail)}).ok);
  };
  newWindow(R"({"url":"https://app.ostrelvane.com/chat/7"})");
  ASSERT_TRUE(core.waitForCall("createWebview", 2));
  EXPECT_EQ(core.webview(core.idsOnceMade("webviews", 2).back()).text("url"), "https://app.ostrelvane.com/chat/7");

  // Other origins go to the system; what is no web address goes nowhere. The
  // system's calls come in order, so the last one seen ends the wait.
  newWindow("javascript:alert(1)");
  newWindow("https://app.ostrelvane.com.evil.example/x");
  newWindow("https://docs.example/a");
  ASSERT_TRUE(core.waitForCall("openExternal", 2));
  auto outside = core.calls("openExternal");
  std::vector<std::string> urls;
  for (const auto& c : outside) urls.push_back(c.text(0));
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{"https://app.ostrelvane.com.evil.example/x", "https://docs.example/a"}));
  EXPECT_EQ(core.calls("createWebview").size(), 2u);

  ASSERT_TRUE(core.raise("quit", {}, "thread").ok);
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

TEST(WebviewEvents, ANavigationForgetsThePagesRequestIds) {
  StartedApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  const std::string answer = R"({"id":5,"ok":true,"result":"granted"})";
  EXPECT_EQ(run.call(5, "notification_permission"), answer);
  ASSERT_TRUE(core.raise("webview-event", {std::to_string(run.view), quote("did-navigate"),
                                           quote("https://app.ostrelvane.com/next")})
                  .ok);
  // The new page may use id 5 again, and is answered.
  const auto before = core.calls(kEvaluateScript).size();
  EXPECT_EQ(run.call(5, "notification_permission"), answer);
  int answers = 0;
  for (const auto& d : run.delivered()) answers += d == answer;
  EXPECT_EQ(answers, 2);
  EXPECT_GT(core.calls(kEvaluateScript).size(), before);

  ASSERT_TRUE(core.raise("quit", {}, "thread").ok);
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

}  // namespace
