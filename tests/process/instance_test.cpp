// One instance per user, with real processes of the loopback test build:
// later launches hand their arguments over and end, a start outside the
// launcher restarts through it, and the socket file lives as long as the
// instance that listens on it.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_process.h"
#include "build_config.h"
#include "stream.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A running first instance: its loop runs, so it listens (it listened before
// the loop started).
struct FirstInstance {
  explicit FirstInstance(AppOptions options = {}) : app(options) {
    core = app.core();
    if (core && core->waitForLoop()) sockets = socketFiles(app.tempDir());
  }
  AppProcess app;
  Standin* core = nullptr;
  std::vector<fs::path> sockets;
};

void expectHandedOff(AppProcess& later, const ProcessResult& result) {
  ASSERT_TRUE(result.started) << result.startError;
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // It never loaded the core: its stand-in journaled nothing and never connected.
  EXPECT_TRUE(later.journalFile().empty());
  EXPECT_EQ(later.core(0ms), nullptr);
}

TEST(SingleInstance, LaterLaunchesHandOffAndEndWithStatusZero) {
  FirstInstance first;
  ASSERT_NE(first.core, nullptr);
  ASSERT_EQ(first.sockets.size(), 1u);
  const fs::path socket = first.sockets[0];
  const std::string port = readFile(socket);

  const std::string id = buildconfig::appIdentifier;
  const std::vector<std::vector<std::string>> launches = {
      {}, {"--autostart"}, {"ostrel-vane://docs/abc?x=1"}, {id + "://callback?code=1"}};
  for (const auto& args : launches) {
    AppProcess later(laterLaunch(first.app, args));
    expectHandedOff(later, later.wait());
  }
  // The launches went through the launcher's road too: found the instance
  // before considering a restart.
  AppProcess outside(laterLaunch(first.app, {"ostrel-vane://a"}, Road::Launcher));
  expectHandedOff(outside, outside.wait());
  EXPECT_EQ(outside.launcherLog(), "");

  // The first instance still owns the socket file, and removes it at its end.
  EXPECT_EQ(readFile(socket), port);
  ASSERT_TRUE(first.core->stop().ok);
  ProcessResult result = first.app.wait();
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(fs::exists(socket));
}

TEST(SingleInstance, StaleSocketFileOfAKilledInstanceIsReplaced) {
  FirstInstance first;
  ASSERT_NE(first.core, nullptr);
  ASSERT_EQ(first.sockets.size(), 1u);
  const fs::path socket = first.sockets[0];
  const std::string deadPort = readFile(socket);
  first.app.process().killTree();
  first.app.wait();
  ASSERT_TRUE(fs::exists(socket));

  // The next start finds nobody on the file, takes it over and runs.
  AppProcess next(laterLaunch(first.app, {}));
  Standin* core = next.core();
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(core->waitForLoop());
  EXPECT_NE(readFile(socket), deadPort);

  AppProcess later(laterLaunch(first.app, {"ostrel-vane://a"}));
  expectHandedOff(later, later.wait());

  ASSERT_TRUE(core->stop().ok);
  EXPECT_EQ(next.wait().exitCode, 0u);
  EXPECT_FALSE(fs::exists(socket));
}

TEST(SingleInstance, StartOutsideTheLauncherRestartsThroughItOnce) {
  AppOptions options;
  options.road = Road::Launcher;
  options.args = {"ostrel-vane://docs", "x y"};
  // A console that the launcher would share, were it not detached.
  options.console = true;
  AppProcess app(options);
  ProcessResult result = app.wait();
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "");
  // The restart's own process never loaded the core.
  EXPECT_EQ(app.core(0ms), nullptr);

  // The launcher writes its line once it has started the application.
  ASSERT_TRUE(eventually([&] { return !app.launcherLog().empty(); }));
  std::string log = app.launcherLog();
  EXPECT_NE(log.find("desktop_args=\"[\\\"ostrel-vane://docs\\\",\\\"x y\\\"]\""), std::string::npos) << log;
  // It was started with no argument of its own, detached from the
  // application's console.
  Reply entry{true, "", parseJournalLine(log.substr(0, log.find('\n'))).args};
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(widen(entry.text("command_line")).c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  std::vector<std::wstring> launcherArgs(argv, argv + argc);
  LocalFree(argv);
  EXPECT_EQ(launcherArgs, std::vector<std::wstring>{(app.bundle().bin() / "launcher.exe").wstring()});
  EXPECT_EQ(entry.value("console").value_or("(none)"), "0") << log;
  auto child = log.find("child=");
  ASSERT_NE(child, std::string::npos);
  std::uint32_t restartedPid = static_cast<std::uint32_t>(std::stoul(log.substr(child + 6)));
  ASSERT_NE(restartedPid, 0u) << log;

  // The restarted process loads the core, becomes the instance, and does not
  // restart again.
  std::unique_ptr<Standin> restarted = app.otherCore(restartedPid);
  ASSERT_NE(restarted, nullptr);
  ASSERT_TRUE(restarted->waitForLoop());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_EQ(app.launcherLog(), log);
  ASSERT_TRUE(eventually([&] { return socketFiles(app.tempDir()).size() == 1; }));

  ASSERT_TRUE(restarted->stop().ok);
  EXPECT_TRUE(eventually([&] { return socketFiles(app.tempDir()).empty(); }));
}

TEST(SingleInstance, ShippedBuildRunsWithoutAnEndpointWhereThereIsNoAfUnix) {
  AppOptions options;
  options.bundle.app = AppBuild::Shipped;
  AppProcess app(options);
  Standin* core = app.core();
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(core->waitForLoop());
  ASSERT_TRUE(core->stop().ok);
  ProcessResult result = app.wait();
  EXPECT_EQ(result.exitCode, 0u);
  std::string why;
  if (ov::unixStreamsAvailable(&why)) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_TRUE(result.err.starts_with("ostrel-vane: not single-instance: listen ")) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with(": " + why + "\n")) << result.err;
  }
  EXPECT_TRUE(socketFiles(app.tempDir()).empty());
}

}  // namespace
