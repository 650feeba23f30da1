// The shell of the real ostrel-vane.exe, driven through the stand-in core's
// control channel: the second start phase, the page bridge by both roads,
// the command families and how the application ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "app_process.h"
#include "temp_dir.h"
#include "registry_key.h"
#include "running_app.h"
#include "json/json.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

constexpr const char* kEvaluate = kEvaluateScript;
using RunningApp = StartedApp;

bool keyExists(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ov::registryKey owned(key);
  return true;
}

// Every byte of every file below dir.
std::string allFileBytes(const std::filesystem::path& dir) {
  std::string all;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    all += readFile(it->path());
  }
  return all;
}

TEST(Shell, StartOpensTheMainWindowAndTakesOverTheProcess) {
  // The start registers the link schemes and the identity through the system's
  // registry tool; the keys an earlier run left are removed first.
  const wchar_t* registered[] = {L"Software\\Classes\\ostrel-vane", L"Software\\Classes\\com.ostrelvane.desktop",
                                 L"Software\\Classes\\AppUserModelId\\com.ostrelvane.desktop"};
  for (const wchar_t* key : registered) {
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    ASSERT_FALSE(keyExists(key)) << narrow(key);
  }
  AppOptions options;
  options.systemRegistryTool = true;
  RunningApp run(options);
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;

  Reply view = core.webview(run.view);
  EXPECT_EQ(view.text("url"), "https://app.ostrelvane.com");
  EXPECT_TRUE(std::regex_match(run.key, std::regex(R"((\d{1,3},){31}\d{1,3})")));
  std::istringstream numbers(run.key);
  for (std::string n; std::getline(numbers, n, ',');) EXPECT_LE(std::stoi(n), 255);
  EXPECT_NE(run.preload.find(R"(\"platform\":\"windows\",\"screenSource\":\"\")"), std::string::npos);
  EXPECT_EQ(run.preload.find("__OV_DESKTOP_CONFIG__"), std::string::npos);
  Reply win = core.window(run.window);
  EXPECT_TRUE(win.flag("visible"));
  EXPECT_EQ(win.text("title"), "Ostrel Vane");

  auto app = core.app();
  EXPECT_EQ(app.value("exit_on_last_window_closed"), "0");
  EXPECT_TRUE(app.flag("runtime_configured"));
  for (const char* handler : {"setQuitRequestedHandler", "setAppReopenHandler", "setURLOpenHandler"}) {
    EXPECT_FALSE(core.calls(handler).empty()) << handler;
  }
  for (const wchar_t* key : registered) EXPECT_TRUE(keyExists(key)) << narrow(key);

  // The main window is ready: its page is answered.
  EXPECT_EQ(run.call(1, "notification_permission"), R"({"id":1,"ok":true,"result":"granted"})");

  ASSERT_TRUE(core.raise("quit", {}, "thread").ok);
  ProcessResult result = run.app.wait(60s);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "");
  // The secrets appear on no standard stream and in no file of the user's.
  for (const std::string& secret : {run.token, run.key}) {
    EXPECT_EQ(result.err.find(secret), std::string::npos);
    EXPECT_EQ(result.out.find(secret), std::string::npos);
    EXPECT_EQ(allFileBytes(run.app.bundle().scratch() / "user").find(secret), std::string::npos);
  }
}

TEST(Shell, AFailedRuntimeConfigurationStopsBeforeAnyWindow) {
  AppOptions options;
  options.env = {{"OV_STANDIN_SCRIPT", "fail\tconfigureWebviewRuntime\t\"no runtime here\""}};
  ProcessResult result = runApp(options, 60s);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "ostrel-vane: web view runtime: no runtime here\n");
}

TEST(Shell, AFailedRuntimeConfigurationLeavesNoTrace) {
  AppOptions options;
  options.env = {{"OV_STANDIN_SCRIPT", "fail\tconfigureWebviewRuntime\t\"x\""}};
  AppProcess app(options);
  ProcessResult result = app.wait(60s);
  EXPECT_EQ(result.exitCode, 0u);
  auto journal = app.journalFile();
  for (const char* never : {"createWindow", "createWebview", "createTray", "setAppReopenHandler", "setURLOpenHandler"}) {
    EXPECT_TRUE(callsNamed(journal, never).empty()) << never;
  }
  // Neither the schemes nor the identity were registered.
  EXPECT_TRUE(app.registryRuns().empty());
}

// Started from an AppImage, the process registers that instead of the
// executable: the commands of both schemes and the login item name it.
TEST(Shell, RegistrationsNameTheAppImageInsteadOfTheExecutable) {
  const std::string appImage = R"(Z:\apps\Ostrel Vane.AppImage)";
  AppOptions options;
  options.env = {{"APPIMAGE", appImage}};
  RunningApp run(options);
  ASSERT_TRUE(run.ready());
  std::string changed = run.call(1, "set_desktop_prefs", R"({"change":{"launchAtLogin":true}})");
  EXPECT_NE(changed.find(R"("ok":true)"), std::string::npos) << changed;

  std::map<std::string, std::string> written;  // key -> the data of its last "add"
  for (const auto& args : run.app.registryRuns()) {
    auto data = std::find(args.begin(), args.end(), "/d");
    if (args.size() > 1 && args[0] == "add" && data != args.end() && data + 1 != args.end()) written[args[1]] = data[1];
  }
  const std::string open = "\"" + appImage + "\" \"%1\"";
  EXPECT_EQ(written["HKCU\\Software\\Classes\\ostrel-vane\\shell\\open\\command"], open);
  EXPECT_EQ(written["HKCU\\Software\\Classes\\com.ostrelvane.desktop\\shell\\open\\command"], open);
  EXPECT_EQ(written["HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"], "\"" + appImage + "\" --autostart");

  ASSERT_TRUE(run.core->raise("quit", {}, "thread").ok);
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

// Forged requests through the queue, which the poller takes in order, then a
// good one: when the good one is answered every forged one has been dropped.
TEST(Shell, OnlyGoodRequestsAreAnsweredAndOnceByBothRoads) {
  RunningApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  std::string upper = run.token;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string t = run.token;
  const std::vector<std::string> forged = {
      R"({"id":1,"cmd":"notification_permission"})",
      R"({"ov":")" + upper + R"(","id":2,"cmd":"notification_permission"})",
      R"({"ov":")" + t + R"(","id":"3","cmd":"notification_permission"})",
      R"({"ov":")" + t + R"(","id":4.5,"cmd":"notification_permission"})",
      R"({"ov":")" + t + R"(","id":5,"cmd":"notification_permission")",
      R"({"ov":")" + t + R"(","id":6,"args":)" + std::string(50000, '[') + std::string(50000, ']') + "}",
      R"({"ov":"no","id":7,"cmd":"notification_permission","pad":")" + std::string(10 << 20, 'x') + R"("})",
  };
  for (const auto& m : forged) ASSERT_TRUE(core.queueHostMessage(run.view, m).ok);
  // From a web view that has no window.
  ASSERT_TRUE(core.queueHostMessage(run.view + 1000, run.message(8, "notification_permission")).ok);
  const std::string good = run.message(9, "notification_permission");
  ASSERT_TRUE(core.queueHostMessage(run.view, good).ok);
  ASSERT_TRUE(core.raise("host-bridge", {std::to_string(run.view), quote(good)}).ok);
  ASSERT_TRUE(core.waitForCall(kEvaluate, 1));
  // A later request by the queue: once answered, the queue is past the good one.
  ASSERT_TRUE(core.queueHostMessage(run.view, run.message(10, "notification_permission")).ok);
  ASSERT_TRUE(core.waitForCall(kEvaluate, 2));
  // The host-bridge road's copy may still be on its way; one more round trip
  // by that road passes it.
  EXPECT_EQ(run.call(11, "notification_permission"), R"({"id":11,"ok":true,"result":"granted"})");
  std::vector<std::string> got = run.delivered();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{R"({"id":10,"ok":true,"result":"granted"})",
                                           R"({"id":11,"ok":true,"result":"granted"})",
                                           R"({"id":9,"ok":true,"result":"granted"})"}));

  // Off the application origin the page is not heard.
  ASSERT_TRUE(core.raise("webview-event", {std::to_string(run.view), quote("did-navigate"),
                                           quote("http://app.ostrelvane.com/")})
                  .ok);
  // The poller takes the queue in order: once a message behind it is taken,
  // the one before has been checked.
  const double handedOut = core.strings().number("handed_out");
  ASSERT_TRUE(core.queueHostMessage(run.view, run.message(12, "notification_permission")).ok);
  ASSERT_TRUE(core.queueHostMessage(run.view, run.message(14, "notification_permission")).ok);
  for (auto until = std::chrono::steady_clock::now() + 30s;
       core.strings().number("handed_out") < handedOut + 2 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(core.raise("webview-event", {std::to_string(run.view), quote("did-navigate"),
                                           quote("https://app.ostrelvane.com/back")})
                  .ok);
  EXPECT_EQ(run.call(13, "notification_permission"), R"({"id":13,"ok":true,"result":"granted"})");
  for (const auto& d : run.delivered()) EXPECT_EQ(d.find(R"("id":12)"), std::string::npos);
  core.raise("quit", {}, "thread");
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

TEST(Shell, CommandFamiliesEndToEnd) {
  RunningApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  std::int64_t id = 0;
  auto call = [&](const std::string& cmd, const std::string& args = "") { return run.call(++id, cmd, args); };

  call("zoom", R"({"step":"in"})");
  EXPECT_DOUBLE_EQ(core.webview(run.view).number("zoom"), 1.1);
  call("zoom", R"({"step":"out"})");
  call("zoom", R"({"step":"out"})");
  EXPECT_DOUBLE_EQ(core.webview(run.view).number("zoom"), 0.9);
  call("zoom");
  EXPECT_DOUBLE_EQ(core.webview(run.view).number("zoom"), 1.0);

  call("set_title", R"({"title":" Inbox "})");
  EXPECT_EQ(core.window(run.window).text("title"), "Inbox");
  call("toggle_maximize");
  EXPECT_TRUE(core.window(run.window).flag("maximized"));
  std::string state = call("window_state");
  EXPECT_NE(state.find(R"("maximized":true)"), std::string::npos) << state;
  call("minimize");
  EXPECT_TRUE(core.window(run.window).flag("minimized"));

  // A second application window, then a preference change reaches both.
  call("open_url", R"({"url":"https://app.ostrelvane.com/second"})");
  // Its rules are applied once it is in the window table.
  ASSERT_TRUE(core.waitForCall("setWebviewNavigationRules", 2));
  std::uint32_t second = core.webviews().back();
  std::string changed = call("set_desktop_prefs", R"({"change":{"closeToTray":false}})");
  EXPECT_NE(changed.find(R"("closeToTray":false,"tray":true})"), std::string::npos) << changed;
  for (std::uint32_t v : {run.view, second}) {
    bool got = false;
    for (const auto& d : run.delivered(v)) got |= d.rfind(R"({"event":"ov:prefs","payload":{"launchAtLogin":)", 0) == 0;
    EXPECT_TRUE(got) << v;
  }
  std::string prefs = call("desktop_prefs");
  EXPECT_NE(prefs.find(R"("closeToTray":false)"), std::string::npos) << prefs;

  call("open_in_browser", R"({"url":"https://docs.example/a"})");
  ASSERT_EQ(core.calls("openExternal").size(), 1u);
  EXPECT_EQ(core.calls("openExternal")[0].text(0), "https://docs.example/a");

  const auto deliveredBefore = static_cast<unsigned>(core.calls(kEvaluate).size());
  ASSERT_TRUE(core.raise("webview-event", {std::to_string(run.view), quote("download-completed"),
                                           quote(R"({"destinationPath":"C:\\Downloads\\r.pdf"})")})
                  .ok);
  ASSERT_TRUE(core.waitForCall(kEvaluate, deliveredBefore + 1));
  bool reported = false;
  for (const auto& d : run.delivered()) {
    reported |= d == R"({"event":"ov:download","payload":{"id":0,"name":"r.pdf","success":true}})";
  }
  EXPECT_TRUE(reported);
  std::string shown = call("show_download", R"({"id":0})");
  EXPECT_EQ(shown, R"({"id":)" + std::to_string(id) + R"(,"ok":true,"result":null})");
  ASSERT_EQ(core.calls("showItemInFolder").size(), 1u);
  EXPECT_EQ(core.calls("showItemInFolder")[0].text(0), R"(C:\Downloads\r.pdf)");

  call("close");
  ASSERT_TRUE(core.waitForCall("closeWindow"));
  core.raise("quit", {}, "thread");
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

// Without a tray the main window does not hide: closing the last window ends
// the process quietly.
TEST(Shell, ClosingTheLastWindowEndsTheProcess) {
  AppOptions options;
  options.env = {{"OV_STANDIN_SCRIPT", "fail\tcreateTray\t\"no tray here\""}};
  RunningApp run(options);
  ASSERT_TRUE(run.ready());
  ASSERT_TRUE(run.core->raise("window-should-close", {std::to_string(run.window)}, "thread").ok);
  ProcessResult result = run.app.wait(60s);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "ostrel-vane: no tray icon: no tray here\n");
}

TEST(Shell, ReopenRestoresAMinimisedMainWindow) {
  RunningApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  ASSERT_TRUE(core.setWindow(run.window, {"minimized=1", "visible=0"}).ok);
  ASSERT_TRUE(core.raise("app-reopen", {}, "thread").ok);
  Reply win = core.window(run.window);
  EXPECT_FALSE(win.flag("minimized"));
  EXPECT_TRUE(win.flag("visible"));
  EXPECT_EQ(core.calls("activateWindow").size(), 1u);
  core.raise("quit", {}, "thread");
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

}  // namespace

namespace {

// With a tray and keep-running on (the default), closing the main window
// hides it and reopening shows it; with keep-running off the close goes
// through and, being the last window's, ends the process.
TEST(Shell, KeepRunningHidesTheMainWindowUntilItIsTurnedOff) {
  RunningApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  ASSERT_TRUE(core.raise("window-should-close", {std::to_string(run.window)}, "thread").ok);
  ASSERT_TRUE(core.waitForCall("hideWindow"));
  Reply win = core.window(run.window);
  EXPECT_FALSE(win.flag("visible"));
  EXPECT_FALSE(win.flag("closed"));
  EXPECT_TRUE(core.calls("closeWindow").empty());

  ASSERT_TRUE(core.raise("app-reopen", {}, "thread").ok);
  EXPECT_TRUE(core.window(run.window).flag("visible"));

  std::string changed = run.call(1, "set_desktop_prefs", R"({"change":{"closeToTray":false}})");
  EXPECT_NE(changed.find(R"("closeToTray":false)"), std::string::npos) << changed;
  ASSERT_TRUE(core.raise("window-should-close", {std::to_string(run.window)}, "thread").ok);
  ProcessResult result = run.app.wait(60s);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "");
}

// The main window closed while another window keeps the application running:
// reopening opens a new main window on the start page, and quit still ends
// the process quietly.
TEST(Shell, ReopenAndQuitWithoutAMainWindow) {
  RunningApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  run.call(1, "set_desktop_prefs", R"({"change":{"closeToTray":false}})");
  run.call(2, "open_url", R"({"url":"https://app.ostrelvane.com/second"})");
  ASSERT_TRUE(core.waitForCall("setWebviewNavigationRules", 2));
  ASSERT_TRUE(core.raise("window-should-close", {std::to_string(run.window)}, "thread").ok);
  ASSERT_TRUE(core.waitForCall("closeWindow"));
  EXPECT_TRUE(core.window(run.window).flag("closed"));

  // The shell forgets its main window on a task of the close event; until
  // then a reopen only brings the closed one forward.
  for (auto until = std::chrono::steady_clock::now() + 30s;
       core.calls("createWebview").size() < 3 && std::chrono::steady_clock::now() < until;) {
    ASSERT_TRUE(core.raise("app-reopen", {}, "thread").ok);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(core.calls("createWebview").size(), 3u);
  EXPECT_EQ(core.webview(core.webviews().back()).text("url"), "https://app.ostrelvane.com");

  ASSERT_TRUE(core.raise("quit", {}, "thread").ok);
  ProcessResult result = run.app.wait(60s);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "");
}

}  // namespace
