// Launches and links with real processes of the loopback test build: what a
// later launch does with the running instance's main window, what a start's
// own links do, and launches that come while the instance is still starting.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_process.h"
#include "build_config.h"
#include "json/json.h"
#include "stream.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string ID = buildconfig::appIdentifier;
const std::string kOrigin = "https://app.ostrelvane.com";
constexpr const char* kEvaluate = "evaluateJavaScriptWithNoCompletion";

// A page event as the page received it.
struct PageEvent {
  std::string name, payload;
  bool operator==(const PageEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PageEvent& e) { return out << e.name << " " << e.payload; }

// The page events delivered to a web view, in order.
std::vector<PageEvent> pageEvents(Standin& core, std::uint32_t view) {
  static const std::string prefix = "window.__ovDesktopReceive&&window.__ovDesktopReceive(";
  std::vector<PageEvent> out;
  for (const auto& c : core.calls(kEvaluate)) {
    std::string script = c.text(1);
    if (c.args.at(0) != std::to_string(view) || script.rfind(prefix, 0) != 0) continue;
    json::Value v;
    if (json::decode(script.substr(prefix.size(), script.size() - prefix.size() - 1), v)) continue;
    const json::Value* name = v.find("event");
    const json::Value* payload = v.find("payload");
    if (name && payload) out.push_back({name->asString(), payload->asString()});
  }
  return out;
}

// The running first instance with its main window.
struct FirstInstance {
  explicit FirstInstance(AppOptions options = {}) : app(options) {
    core = app.core();
    if (!core || !core->waitForCall("createWebview")) return;
    auto views = core->idsOnceMade("webviews");
    if (views.empty()) return;
    view = views.front();
    window = static_cast<std::uint32_t>(core->webview(view).number("window"));
    // It listened before its second start phase began.
    auto sockets = socketFiles(app.tempDir());
    if (sockets.size() == 1) socket = sockets.front();
  }
  bool ready() const { return core && view && !socket.empty(); }

  AppProcess app;
  Standin* core = nullptr;
  std::uint32_t view = 0, window = 0;
  fs::path socket;
};

// A later launch as a process of its own: handed off, ended with status 0.
void launch(const FirstInstance& first, std::vector<std::string> args) {
  AppProcess later(laterLaunch(first.app, std::move(args)));
  ProcessResult result = later.wait();
  ASSERT_TRUE(result.started) << result.startError;
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(later.core(0ms), nullptr);
}

// A later launch's exchange made from this process, which then waits for the
// instance to end the connection: it does so when the launch's handler has
// returned, so the launch has been acted on, or queued, by then.
bool launchAndWaitHandled(const fs::path& socket, const std::vector<std::string>& args) {
  auto conn = ov::loopbackStreams().connect(socket.string(), 1000ms);
  if (!conn) return false;
  ov::localStream& stream = **conn;
  stream.setDeadline(std::chrono::steady_clock::now() + 30s);
  json::Value::Array list(args.begin(), args.end());
  json::Encoded line = json::encode(json::Value::object({{"args", json::Value::array(std::move(list))}}));
  if (line.error || !stream.write(line.text + "\n")) return false;
  char ack;
  if (auto got = stream.read(&ack, 1); !got || *got != 1) return false;
  for (char rest[64];;) {
    auto got = stream.read(rest, sizeof rest);
    if (!got || *got == 0) return true;
  }
}

TEST(Launches, ASecondLaunchWithoutArgumentsBringsTheMainWindowToTheFront) {
  FirstInstance first;
  ASSERT_TRUE(first.ready());
  Standin& core = *first.core;
  const std::string id = std::to_string(first.window);
  ASSERT_TRUE(core.setWindow(first.window, {"minimized=1", "visible=0"}).ok);
  ASSERT_TRUE(core.clearJournal().ok);

  launch(first, {});
  ASSERT_TRUE(core.waitForCall("activateWindow"));
  std::vector<std::string> calls;
  for (const auto& c : core.journal()) {
    if (c.name == "isWindowMinimized" || c.name == "restoreWindow" || c.name == "showWindow" ||
        c.name == "activateWindow") {
      EXPECT_EQ(c.args.at(0), id) << c.name;
      calls.push_back(c.name);
    }
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"isWindowMinimized", "restoreWindow", "showWindow", "activateWindow"}));
  Reply win = core.window(first.window);
  EXPECT_TRUE(win.flag("visible"));
  EXPECT_FALSE(win.flag("minimized"));
  EXPECT_TRUE(core.calls("createWindow").empty());
  EXPECT_TRUE(pageEvents(core, first.view).empty());

  ASSERT_TRUE(core.stop().ok);
  EXPECT_EQ(first.app.wait().exitCode, 0u);
}

TEST(Launches, LinksOfASecondLaunchGoToTheMainWindowsPage) {
  FirstInstance first;
  ASSERT_TRUE(first.ready());
  Standin& core = *first.core;
  ASSERT_TRUE(core.clearJournal().ok);

  // Each sends its event before it brings the window to the front.
  const std::string callback = ID + "://callback?code=1&state=a%20b#f";
  launch(first, {"ostrel-vane://docs/abc?x=1"});
  ASSERT_TRUE(core.waitForCall("activateWindow", 1));
  launch(first, {"ostrel-vane://docs", callback});
  ASSERT_TRUE(core.waitForCall("activateWindow", 2));
  EXPECT_EQ(pageEvents(core, first.view),
            (std::vector<PageEvent>{{"ov:open", "/docs/abc?x=1"}, {"ov:auth", callback}}));
  // The page finishes the sign-in itself: the web view went nowhere.
  EXPECT_EQ(core.webview(first.view).text("url"), kOrigin);
  EXPECT_TRUE(core.calls("loadURL").empty());

  // A start by the login item shows nothing. The launch from this process
  // is done once the connection ends, and it came after the other one.
  ASSERT_TRUE(core.clearJournal().ok);
  launch(first, {"--autostart"});
  ASSERT_TRUE(launchAndWaitHandled(first.socket, {"--autostart"}));
  for (const auto& c : core.journal())
    EXPECT_TRUE(c.name == "popNextQueuedHostMessage" || c.name == "freeCoreString") << c.name;

  ASSERT_TRUE(core.stop().ok);
  EXPECT_EQ(first.app.wait().exitCode, 0u);
}

TEST(Launches, ACallbackWithoutAMainWindowOpensOneOnTheCallbackPage) {
  FirstInstance first;
  ASSERT_TRUE(first.ready());
  Standin& core = *first.core;
  // Another application window keeps the instance running once the main
  // window has closed.
  ASSERT_TRUE(core.raise("webview-event", {std::to_string(first.view), "new-window-open",
                                           quote(kOrigin + "/other")}).ok);
  ASSERT_TRUE(core.waitForCall("createWebview", 2));
  ASSERT_TRUE(core.raise("window-close", {std::to_string(first.window)}).ok);
  ASSERT_TRUE(core.clearJournal().ok);
  const std::size_t had = core.idsOnceMade("webviews", 2).size();

  launch(first, {ID + "://callback?code=1#f"});
  ASSERT_TRUE(core.waitForCall("createWebview"));
  // The newest web view: ids come from one counter.
  std::uint32_t view = core.idsOnceMade("webviews", had + 1).back();
  ASSERT_EQ(core.calls("createWebview").size(), 1u);
  EXPECT_EQ(core.webview(view).text("url"), kOrigin + "/callback?code=1");
  EXPECT_TRUE(core.window(static_cast<std::uint32_t>(core.webview(view).number("window"))).flag("visible"));
  EXPECT_TRUE(core.calls(kEvaluate).empty());

  ASSERT_TRUE(core.stop().ok);
  EXPECT_EQ(first.app.wait().exitCode, 0u);
}

TEST(Launches, AStartWithADeepLinkAndAutostartOpensTheLinksPageShown) {
  AppOptions options;
  options.args = {"--autostart", "ostrel-vane://docs/x?y=1"};
  FirstInstance first(options);
  ASSERT_TRUE(first.ready());
  EXPECT_EQ(first.core->webview(first.view).text("url"), kOrigin + "/docs/x?y=1");
  EXPECT_TRUE(first.core->window(first.window).flag("visible"));
  ASSERT_TRUE(first.core->stop().ok);
  EXPECT_EQ(first.app.wait().exitCode, 0u);
}

TEST(Launches, LaunchesDuringTheStartAreReplayedInArrivalOrder) {
  // The stand-in keeps the second start phase at the web-view runtime, and
  // then at the main window, until the test lets it go on.
  AppOptions options;
  options.env = {{"OV_STANDIN_SCRIPT", "hold\tconfigureWebviewRuntime\nhold\tcreateWindow\n"}};
  AppProcess app(options);
  Standin* core = app.core();
  ASSERT_NE(core, nullptr);

  // Two later launches as processes of their own, as soon as the instance
  // listens: inside the start's first 150 ms, or while it is held. Their
  // order between themselves is the accept loop's.
  fs::path socket;
  ASSERT_TRUE(eventually([&] {
    auto found = socketFiles(app.tempDir());
    if (found.size() == 1 && !readFile(found[0]).empty()) socket = found[0];
    return !socket.empty();
  }));
  {
    AppProcess r1(laterLaunch(app, {"ostrel-vane://r1"}));
    AppProcess r2(laterLaunch(app, {"ostrel-vane://r2"}));
    EXPECT_EQ(r1.wait().exitCode, 0u);
    EXPECT_EQ(r2.wait().exitCode, 0u);
  }

  // Then launches in a known order: hand-offs that wait until they are
  // queued, and URL-open events, which are queued inside the core's callback.
  const std::string callback = ID + "://callback?code=4";
  ASSERT_TRUE(core->waitForCall("configureWebviewRuntime"));
  ASSERT_TRUE(launchAndWaitHandled(socket, {"x", "ostrel-vane://1"}));
  ASSERT_TRUE(core->command("release", {"configureWebviewRuntime"}).ok);
  ASSERT_TRUE(core->waitForCall("createWindow"));
  EXPECT_TRUE(core->calls("createWebview").empty());
  ASSERT_TRUE(core->raise("url-open", {quote("ostrel-vane://2")}).ok);
  ASSERT_TRUE(launchAndWaitHandled(socket, {"ostrel-vane://3"}));
  ASSERT_TRUE(core->raise("url-open", {quote(callback)}).ok);
  ASSERT_TRUE(launchAndWaitHandled(socket, {"--autostart"}));
  ASSERT_TRUE(launchAndWaitHandled(socket, {}));
  ASSERT_TRUE(launchAndWaitHandled(socket, {"--autostart", "ostrel-vane://5"}));
  ASSERT_TRUE(core->command("release", {"createWindow"}).ok);

  // Every launch but the "--autostart" one brings the window to the front.
  ASSERT_TRUE(core->waitForCall("activateWindow", 8));
  std::uint32_t view = core->webviews().front();
  EXPECT_EQ(core->webview(view).text("url"), kOrigin);
  std::vector<PageEvent> seen = pageEvents(*core, view);
  auto fromProcesses = std::stable_partition(seen.begin(), seen.end(), [](const PageEvent& e) {
    return e.payload != "/r1" && e.payload != "/r2";
  });
  EXPECT_EQ(std::vector<PageEvent>(fromProcesses, seen.end()).size(), 2u);
  seen.erase(fromProcesses, seen.end());
  EXPECT_EQ(seen, (std::vector<PageEvent>{{"ov:open", "/1"},
                                          {"ov:open", "/2"},
                                          {"ov:open", "/3"},
                                          {"ov:auth", callback},
                                          {"ov:open", "/5"}}));

  // Once started, a URL-open event is acted on at once.
  ASSERT_TRUE(core->raise("url-open", {quote("ostrel-vane://late")}).ok);
  ASSERT_TRUE(core->waitForCall("activateWindow", 9));
  EXPECT_EQ(pageEvents(*core, view).back(), (PageEvent{"ov:open", "/late"}));
  EXPECT_EQ(core->calls("createWindow").size(), 1u);

  ASSERT_TRUE(core->stop().ok);
  EXPECT_EQ(app.wait().exitCode, 0u);
}

}  // namespace
