// The mini call window of the real ostrel-vane.exe on the real clock, driven
// through the stand-in core's control channel: its show and hide around the
// main window, its page's commands, its saved place across runs and its
// close with the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "app_process.h"
#include "running_app.h"
#include "temp_dir.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

constexpr const char* kEvaluate = "evaluateJavaScriptWithNoCompletion";
const std::string kReceiver = "window.__ovDesktopReceive&&window.__ovDesktopReceive(";

// User folders that outlive one run, so a second run finds what the first saved.
class Home {
 public:
  std::vector<std::pair<std::string, std::optional<std::string>>> env() const {
    const std::filesystem::path& home = dir.path();
    std::vector<std::pair<std::string, std::filesystem::path>> folders{
        {"USERPROFILE", home},
        {"APPDATA", home / "AppData" / "Roaming"},
        {"LOCALAPPDATA", home / "AppData" / "Local"},
        {"TEMP", home / "AppData" / "Local" / "Temp"},
        {"TMP", home / "AppData" / "Local" / "Temp"},
    };
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& [name, path] : folders) {
      std::filesystem::create_directories(path);
      out.emplace_back(name, path.string());
    }
    return out;
  }

  // The saved place, once written; empty before.
  std::filesystem::path miniFile() const {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir.path(), ec); !ec && it != decltype(it)();
         it.increment(ec)) {
      if (it->path().filename() == "call-mini.json") return it->path();
    }
    return {};
  }

  TempDir dir{"ov-mini-home"};
};

// A started application with its main window, and the pages' road into it.
class MiniRun : public StartedApp {
 public:
  explicit MiniRun(const Home& home) : StartedApp(options(home)) {
    if (!ready()) return;
    std::string url = core->webview(view).text("url");
    origin = url.substr(0, url.find('/', url.find("//") + 2));
  }

  static AppOptions options(const Home& home) {
    AppOptions o;
    o.ownUserFolders = false;
    o.env = home.env();
    return o;
  }

  // The JSON texts delivered to the page of a view, in order.
  std::vector<std::string> delivered(std::uint32_t toView) {
    std::vector<std::string> out;
    for (const auto& c : core->calls(kEvaluate)) {
      if (c.args.at(0) != std::to_string(toView)) continue;
      std::string script = c.text(1);
      if (script.rfind(kReceiver, 0) != 0) continue;
      out.push_back(script.substr(kReceiver.size(), script.size() - kReceiver.size() - 1));
    }
    return out;
  }

  std::vector<std::string> events(std::uint32_t toView, const std::string& name) {
    const std::string prefix = R"({"event":")" + name + R"(","payload":)";
    std::vector<std::string> out;
    for (const auto& d : delivered(toView)) {
      if (d.rfind(prefix, 0) == 0) out.push_back(d.substr(prefix.size(), d.size() - prefix.size() - 1));
    }
    return out;
  }

  // A request from the page of fromView and its reply, less the id.
  std::string call(std::uint32_t fromView, const std::string& cmd, const std::string& args = "") {
    const std::int64_t id = ++lastID_;
    std::string m = R"({"ov":")" + token + R"(","id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + '"';
    if (!args.empty()) m += R"(,"args":)" + args;
    m += "}";
    std::size_t before = core->calls(kEvaluate).size();
    EXPECT_TRUE(core->raise("host-bridge", {std::to_string(fromView), ov::test::quote(m)}).ok);
    static const std::regex idMember(R"re(("id":[0-9]+,)|(,"id":[0-9]+))re");
    const std::string idText = R"("id":)" + std::to_string(id);
    for (unsigned n = static_cast<unsigned>(before) + 1; core->waitForCall(kEvaluate, n); ++n) {
      for (const auto& d : delivered(fromView)) {
        if (d.find(idText + ",") != std::string::npos || d.find(idText + "}") != std::string::npos) {
          if (d.find(R"("ok":)") != std::string::npos) return std::regex_replace(d, idMember, "");
        }
      }
    }
    ADD_FAILURE() << "no reply to " << cmd;
    return {};
  }

  void raise(const std::string& kind, std::vector<std::string> args) {
    EXPECT_TRUE(core->raise(kind, args, "thread").ok) << kind;
  }

  // The main window loses the focus until the pop-up's count-th show. The
  // main window's return and leaving are told on tasks of their own, so a
  // return just before may still be on its way: then the next blur counts.
  // Returns when the blur that showed it was raised.
  std::optional<std::chrono::steady_clock::time_point> leaveUntilShown(unsigned count) {
    for (int i = 0; i < 5; ++i) {
      auto at = std::chrono::steady_clock::now();
      raise("window-blur", {std::to_string(window)});
      if (core->waitForCall("showWindow", count, 3s)) return at;
    }
    return std::nullopt;
  }

  std::string origin;

 private:
  std::int64_t lastID_ = 0;
};

const std::string kOK = R"({"ok":true,"result":null})";

// Waits for a file a timer writes.
bool fileAppears(const Home& home) {
  auto until = std::chrono::steady_clock::now() + 30s;
  while (home.miniFile().empty()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(MiniCall, ShowsWhileTheMainWindowIsAwayAndTalksToBothPages) {
  Home home;
  MiniRun run(home);
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  const std::string mainID = std::to_string(run.window);

  ASSERT_EQ(run.call(run.view, "call_mini_state", R"({"state":{"active":true}})"), kOK);

  // Focus back within the delay: nothing is shown. The blur's task tells the
  // page before it starts the delay; holding that delivery until the focus
  // has been raised keeps a slow test from letting the delay end first.
  ASSERT_TRUE(core.command("hold", {kEvaluate}).ok);
  run.raise("window-blur", {mainID});
  run.raise("window-focus", {mainID});
  ASSERT_TRUE(core.command("release", {kEvaluate}).ok);
  EXPECT_FALSE(core.waitForCall("createWindow", 2, 750ms));

  // Away for good: the pop-up appears once the delay has run.
  auto left = run.leaveUntilShown(1);
  ASSERT_TRUE(left);
  EXPECT_GE(std::chrono::steady_clock::now() - *left, 250ms);
  auto windows = core.windows();
  ASSERT_EQ(windows.size(), 2u);
  const std::uint32_t pop = windows[0] == run.window ? windows[1] : windows[0];
  const std::string popID = std::to_string(pop);
  Reply win = core.window(pop);
  EXPECT_TRUE(win.flag("visible"));
  EXPECT_TRUE(win.flag("always_on_top"));
  EXPECT_TRUE(win.flag("all_workspaces"));
  EXPECT_EQ(win.number("x"), 1556);
  EXPECT_EQ(win.number("y"), 616);
  EXPECT_EQ(win.number("width"), 340);
  EXPECT_EQ(win.number("height"), 400);
  std::uint32_t popView = 0;
  for (auto v : core.webviews()) {
    if (core.webview(v).number("window") == pop) popView = v;
  }
  ASSERT_NE(popView, 0u);
  EXPECT_EQ(core.webview(popView).text("url"), run.origin + "/call-mini");
  ASSERT_TRUE(core.waitForCall(kEvaluate, 1));
  auto until = std::chrono::steady_clock::now() + 30s;
  while (run.events(run.view, "ov:mini").empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(run.events(run.view, "ov:mini"), std::vector<std::string>{R"({"shown":true})"});
  EXPECT_EQ(run.events(popView, "ov:mini-state"), std::vector<std::string>{R"({"active":true})"});

  // The pop-up's page: the state, an action, signals both ways.
  EXPECT_EQ(run.call(popView, "call_mini_hello"), R"({"ok":true,"result":{"active":true}})");
  EXPECT_EQ(run.call(popView, "call_mini_action", R"({"action":{"kind":"mute"}})"), kOK);
  EXPECT_EQ(run.events(run.view, "ov:mini-action"), std::vector<std::string>{R"({"kind":"mute"})"});
  EXPECT_EQ(run.call(popView, "call_mini_signal", R"({"signal":{"ice":1}})"), kOK);
  EXPECT_EQ(run.events(run.view, "ov:mini-signal"), std::vector<std::string>{R"({"ice":1})"});
  EXPECT_EQ(run.call(run.view, "call_mini_signal", R"({"signal":"answer"})"), kOK);
  EXPECT_EQ(run.events(popView, "ov:mini-signal"), std::vector<std::string>{R"("answer")"});
  EXPECT_EQ(run.call(run.view, "call_mini_hello"), R"({"error":"only the call's pop-up","ok":false})");

  // Back to the main window: hidden, told, the main window brought forward
  // (shown and activated).
  EXPECT_EQ(run.call(popView, "call_mini_back"), kOK);
  EXPECT_EQ(run.events(run.view, "ov:mini-action").back(), R"({"action":"back"})");
  EXPECT_EQ(run.events(run.view, "ov:mini").back(), R"({"shown":false})");
  EXPECT_FALSE(core.window(pop).flag("visible"));
  EXPECT_EQ(core.calls("activateWindow").size(), 1u);

  // Shown again (the same window), then dismissed: no reappearance until the
  // main window has been back in front.
  run.raise("window-focus", {mainID});
  ASSERT_TRUE(run.leaveUntilShown(3));
  EXPECT_EQ(core.windows().size(), 2u);
  EXPECT_EQ(run.call(popView, "call_mini_close"), kOK);
  EXPECT_FALSE(core.window(pop).flag("visible"));
  run.raise("window-blur", {mainID});
  EXPECT_FALSE(core.waitForCall("showWindow", 4, 750ms));
  run.raise("window-focus", {mainID});
  ASSERT_TRUE(run.leaveUntilShown(4));
  EXPECT_TRUE(core.window(pop).flag("visible"));

  // The main window coming back hides it.
  const std::size_t told = run.events(run.view, "ov:mini").size();
  run.raise("window-focus", {mainID});
  ASSERT_TRUE(core.waitForCall("hideWindow", 3));
  until = std::chrono::steady_clock::now() + 30s;
  while (run.events(run.view, "ov:mini").size() == told && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(run.events(run.view, "ov:mini").back(), R"({"shown":false})");

  core.raise("quit", {}, "thread");
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

TEST(MiniCall, ItsPlaceIsKeptForTheNextRunAndItClosesWithTheMainWindow) {
  Home home;
  std::uint32_t pop = 0;
  {
    MiniRun run(home);
    ASSERT_TRUE(run.ready());
    Standin& core = *run.core;
    ASSERT_EQ(run.call(run.view, "call_mini_state", R"({"state":{"active":true}})"), kOK);
    run.raise("window-blur", {std::to_string(run.window)});
    ASSERT_TRUE(core.waitForCall("showWindow", 1));
    for (auto w : core.windows()) {
      if (w != run.window) pop = w;
    }
    ASSERT_NE(pop, 0u);
    run.raise("window-move", {std::to_string(pop), "40", "60"});
    run.raise("window-move", {std::to_string(pop), "100", "200"});
    ASSERT_TRUE(fileAppears(home));
    EXPECT_EQ(readFile(home.miniFile()), R"({"Height":400,"Width":340,"X":100,"Y":200})");

    // Closing the main window closes the pop-up and, both gone, ends the run
    // (with keep-running off: otherwise the main window hides to the tray).
    EXPECT_NE(run.call(run.view, "set_desktop_prefs", R"({"change":{"closeToTray":false}})").find(R"("ok":true)"),
              std::string::npos);
    run.raise("window-should-close", {std::to_string(run.window)});
    ProcessResult result = run.app.wait(60s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    auto journal = run.app.journalFile();
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [&](const JournalCall& c) {
      return c.name == "closeWindow" && c.args.at(0) == std::to_string(pop);
    }));
  }

  MiniRun run(home);
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  ASSERT_EQ(run.call(run.view, "call_mini_state", R"({"state":{"active":true}})"), kOK);
  run.raise("window-blur", {std::to_string(run.window)});
  ASSERT_TRUE(core.waitForCall("showWindow", 1));
  for (auto w : core.windows()) {
    if (w == run.window) continue;
    Reply win = core.window(w);
    EXPECT_EQ(win.number("x"), 100);
    EXPECT_EQ(win.number("y"), 200);
    EXPECT_EQ(win.number("width"), 340);
    EXPECT_EQ(win.number("height"), 400);
  }
  core.raise("quit", {}, "thread");
  EXPECT_EQ(run.app.wait(60s).exitCode, 0u);
}

}  // namespace
