// Start-up and shutdown of the real ostrel-vane.exe, from temporary bundles,
// as seen from outside: exit status, standard error, and what the stand-in
// core saw.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "app_process.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

// The system's text for an error code as FormatMessageA gives it, untrimmed.
std::string systemText(DWORD code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  return std::string(text, n);
}

// The same without its trailing line break, as read errors carry it.
std::string trimmedSystemText(DWORD code) {
  std::string text = systemText(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string winPath(const std::filesystem::path& p) {
  return std::filesystem::path(p).make_preferred().string();
}

// The loop info once the core's event loop runs (the call is journaled just
// before the loop starts); the last info seen when it never does.
LoopInfo runningLoop(Standin& core) {
  LoopInfo info = core.loop();
  for (auto until = std::chrono::steady_clock::now() + 30s;
       !info.running && std::chrono::steady_clock::now() < until; info = core.loop()) {
    std::this_thread::sleep_for(10ms);
  }
  return info;
}

void expectFailure(const ProcessResult& result, const std::string& err) {
  ASSERT_TRUE(result.started) << result.startError;
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 1u);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, err);
}

TEST(Startup, MissingVersionFileFailsBeforeTheCoreIsLoaded) {
  AppOptions options;
  options.bundle.omit = {"Resources/version.json"};
  AppProcess app(options);
  ProcessResult result = app.wait(60s);
  expectFailure(result, "ostrel-vane: open " + winPath(app.bundle().resources() / "version.json") +
                            ": " + trimmedSystemText(ERROR_FILE_NOT_FOUND) + "\n");
  EXPECT_TRUE(app.journalFile().empty());
}

TEST(Startup, MissingCoreLibraryNamesItsPathAndTheSystemText) {
  AppOptions options;
  options.bundle.core = CoreVariant::Missing;
  AppProcess app(options);
  ProcessResult result = app.wait(60s);
  // The system's text keeps its own line break (CR LF); the diagnostic adds
  // one more, a bare LF.
  std::string text = systemText(ERROR_MOD_NOT_FOUND);
  expectFailure(result, "ostrel-vane: failed to open " +
                            winPath(app.bundle().bin() / "ElectrobunCore.dll") + ": " + text +
                            "\n");
}

TEST(Startup, BundleUnderANonAsciiFolderLoadsTheCore) {
  // The core's path reaches the loader's ANSI entry point as UTF-8, which the
  // executable's manifest makes the process's code page.
  AppOptions options;
  options.bundle.folderName = u8"ov-bündle-Zoë";
  AppProcess app(options);
  Standin* core = app.core();
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(runningLoop(*core).running);
  core->raise("quit", {}, "thread");
  ProcessResult result = app.wait(60s);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "");
}

TEST(Startup, CoreWithoutARequiredFunctionNamesTheFirstMissing) {
  AppOptions options;
  options.bundle.core = CoreVariant::NoForceExit;
  expectFailure(runApp(options, 60s), "ostrel-vane: missing core symbol forceExit\n");
}

TEST(Startup, HomeFolderIsRequired) {
  for (auto home : {std::optional<std::string>(), std::optional<std::string>("")}) {
    AppOptions options;
    options.env = {{"USERPROFILE", home}};
    AppProcess app(options);
    ProcessResult result = app.wait(60s);
    expectFailure(result, "ostrel-vane: %userprofile% is not defined\n");
    // The core was loaded before the folders were resolved, and its loop
    // never ran.
    EXPECT_FALSE(callsNamed(app.journalFile(), "setQuitRequestedHandler").empty());
    EXPECT_TRUE(callsNamed(app.journalFile(), "electrobun_core_run_main_thread").empty());
  }
}

TEST(Startup, FailedLoopPrintsTheCoresLastError) {
  // The stand-in's script runs before the process's first core call, so the
  // loop fails however early the process reaches it.
  for (std::string text : {"", "the loop broke"}) {
    AppOptions options;
    options.env = {{"OV_STANDIN_SCRIPT", "fail\telectrobun_core_run_main_thread\t\"" + text + "\""}};
    expectFailure(runApp(options, 60s), "ostrel-vane: " + text + "\n");
  }
}

TEST(Startup, QuitRequestEndsTheLoopOnTheFirstThreadQuietly) {
  AppProcess app;
  Standin* core = app.core();
  ASSERT_NE(core, nullptr);
  LoopInfo loop = runningLoop(*core);
  ASSERT_TRUE(loop.running);
  EXPECT_TRUE(loop.firstThread);

  auto run = core->calls("electrobun_core_run_main_thread");
  ASSERT_EQ(run.size(), 1u);
  EXPECT_EQ(run[0].text(0), "com.ostrelvane.desktop");
  EXPECT_EQ(run[0].text(1), "Ostrel Vane");
  EXPECT_EQ(run[0].args.at(3), "0");

  core->raise("quit", {}, "thread");
  ProcessResult result = app.wait(60s);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// A start by the login item opens the main window hidden on the start page
// only where closing it would hide it too: with a tray and keep-running on.
TEST(Startup, AStartByTheLoginItemHidesTheMainWindowOnlyWithATrayToKeepRunningIn) {
  // desktop.json in the user's folder for this identity and channel.
  const std::string prefsFile = "scratch/user/AppData/Local/com.ostrelvane.desktop/stable/desktop.json";
  struct Case {
    const char* scene;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::map<std::string, std::string> files;
    bool shown;
  };
  const Case cases[] = {
      {"a tray, keep-running on", {}, {}, false},
      {"no tray", {{"OV_STANDIN_SCRIPT", "fail\tcreateTray\t\"no tray here\""}}, {}, true},
      {"keep-running off", {}, {{prefsFile, R"({"closeToTray": false})"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    AppOptions options;
    options.args = {"--autostart"};
    options.env = c.env;
    options.bundle.files = c.files;
    AppProcess app(options);
    Standin* core = app.core();
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(core->waitForCall("createWebview"));
    auto views = core->idsOnceMade("webviews");
    ASSERT_EQ(views.size(), 1u);
    Reply view = core->webview(views[0]);
    EXPECT_EQ(view.text("url"), "https://app.ostrelvane.com");
    EXPECT_EQ(core->window(static_cast<std::uint32_t>(view.number("window"))).flag("visible"), c.shown);
    ASSERT_TRUE(core->stop().ok);
    EXPECT_EQ(app.wait(60s).exitCode, 0u);
  }
}

// A main window that cannot be made ends the start with its line; the loop
// is stopped and the process ends as after any other stop of the loop.
TEST(Startup, AFailedFirstWindowPrintsItsErrorAndEndsTheProcess) {
  AppOptions options;
  options.env = {{"OV_STANDIN_SCRIPT", "fail\tcreateWindow\t\"no window here\""}};
  ProcessResult result = runApp(options, 60s);
  ASSERT_TRUE(result.started) << result.startError;
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "ostrel-vane: no window here\n");
}

TEST(Startup, LoadingAppliesTheBundlesSettingsBeforeTheLoop) {
  AppOptions options;
  options.bundle.files = {{"Resources/build.json", R"({"runtime":{"exitOnLastWindowClosed":false}})"}};
  AppProcess app(options);
  Standin* core = app.core();
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(runningLoop(*core).running);

  std::vector<std::string> order;
  for (const JournalCall& call : app.journalFile()) {
    if (call.name == "electrobun_core_last_error") continue;
    order.push_back(call.name + (call.args.empty() ? "" : " " + call.args[0]));
  }
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "setExitOnLastWindowClosed 0");
  EXPECT_EQ(order[1], "setQuitRequestedHandler cb");
  EXPECT_NE(std::find(order.begin() + 2, order.end(),
                      "electrobun_core_run_main_thread \"com.ostrelvane.desktop\""),
            order.end());
  // The process is ended with the test.
}

}  // namespace
