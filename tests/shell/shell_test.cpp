// The shell's windows, page bridge and page commands against the stand-in
// core loaded into the test process.
#include <gtest/gtest.h>

#include <regex>

#include "json/json.h"
#include "manual_timers.h"
#include "shell_fixture.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;

std::string text(const json::Value& v) { return json::encode(v).text; }
std::string text(const std::string& raw) { return raw; }

// Checks the per-shell secrets. The token must be exactly 64 lowercase hex digits, so uppercase is
// refused. The web view key must be 32 comma-separated decimal values, each 0 to 255 with no
// leading zero: "0,255,…" matches, while "256" or "07" would not.
TEST_F(ShellTest, SecretsAreFreshAndWellFormed) {
  EXPECT_TRUE(std::regex_match(sh->token, std::regex("[0-9a-f]{64}")));
  EXPECT_TRUE(std::regex_match(sh->webviewKey, std::regex("((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9]),){31}"
                                                          "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")));
  EXPECT_EQ(sh->origin, kAppOrigin);
  // The preload holds the token inside its settings literal.
  EXPECT_NE(sh->preload.find(sh->token), std::string::npos);
  // The placeholder name must be gone from the preload, so the settings were put in its place
  // rather than added next to it.
  EXPECT_EQ(sh->preload.find("__OV_DESKTOP_CONFIG__"), std::string::npos);
  // Another shell of the same process gets other secrets.
  auto other = ov::newShell(sh->core, sh->bundle, sh->app, sh->paths, kStartPage);
  ASSERT_TRUE(other.ok());
  // Comparing to the first shell's values: the token and the web view key must each differ.
  EXPECT_NE((*other)->token, sh->token);
  EXPECT_NE((*other)->webviewKey, sh->webviewKey);
}

// The two windows get opposite flag pairs. The loop expects every option to be the same for both,
// except flag2, flag3 and isActive, which follow the show flag.
TEST_F(ShellTest, WindowsGetTheApplicationOptions) {
  auto shown = sh->openWindow("https://app.example/a", true, false);
  auto hidden = sh->openWindow("https://app.example/b", false, true);
  ASSERT_TRUE(shown.ok() && hidden.ok());
  for (const auto& [w, show] : {std::pair{*shown, true}, std::pair{*hidden, false}}) {
    SCOPED_TRACE(show);
    // Reply is the core's record of the window, read field by field; text, number and flag pick a
    // value by its key.
    Reply win = core->window(w->id);
    EXPECT_EQ(win.text("title"), "Ostrel Vane");
    EXPECT_EQ(win.number("x"), 0);
    EXPECT_EQ(win.number("y"), 0);
    EXPECT_EQ(win.number("width"), 1280);
    EXPECT_EQ(win.number("height"), 820);
    EXPECT_EQ(win.text("title_bar_style"), "hiddenInset");
    // The stand-in folds style flag n into bit n-1: exactly flags 2 to 5.
    EXPECT_EQ(win.number("style_mask"), 0b11110);
    EXPECT_FALSE(win.flag("flag1"));
    // The shown window has flag3 set and flag2 clear; the window opened with show false has the
    // reverse.
    EXPECT_EQ(win.flag("flag2"), !show);
    EXPECT_EQ(win.flag("flag3"), show);
    EXPECT_TRUE(win.flag("flag4"));
    EXPECT_FALSE(win.flag("maximized"));
    EXPECT_EQ(w->isActive(), show);

    // The web view must belong to this window, load the window's current address and fill the same
    // 1280 by 820 area. It must also carry the shell's key and preload text unchanged.
    Reply view = core->webview(w->view);
    EXPECT_EQ(view.number("window"), w->id);
    EXPECT_EQ(view.text("url"), w->currentURL());
    EXPECT_EQ(view.number("width"), 1280);
    EXPECT_EQ(view.number("height"), 820);
    EXPECT_EQ(view.text("partition"), "persist:ostrel-vane");
    EXPECT_EQ(view.text("secret_key"), sh->webviewKey);
    EXPECT_EQ(view.text("preload"), sh->preload);
    EXPECT_EQ(view.text("renderer"), "native");
    EXPECT_TRUE(view.flag("flag1"));
    EXPECT_FALSE(view.flag("flag2"));
    EXPECT_TRUE(view.flag("flag5"));
    EXPECT_FALSE(view.flag("protocol1"));
    EXPECT_FALSE(view.flag("protocol2"));
    // "[]" is the rule list before any set_external_origins request has run.
    EXPECT_EQ(view.text("navigation_rules"), "[]");
    // windowForView maps a view id back to the very same window object that openWindow returned.
    EXPECT_EQ(sh->windowForView(w->view), w);
  }
  // Opening never makes a window the main one.
  EXPECT_EQ(sh->mainWindow(), nullptr);
}

// There are two failure points in openWindow. If the web view fails, the window already made is
// closed, exactly once, and nothing is kept in allWindows. If the window itself fails, its error
// comes back and no web view is ever attempted.
TEST_F(ShellTest, AFailedWebviewClosesItsWindowAndEntersNothing) {
  ASSERT_TRUE(core->failNext("createWebview", "no web view").ok);
  auto w = sh->openWindow("https://app.example/", true, false);
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().text, "no web view");
  auto closes = core->calls("closeWindow");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_TRUE(sh->allWindows().empty());

  // The journal is cleared so that the second half only sees the calls it caused.
  core->clearJournal();
  ASSERT_TRUE(core->failNext("createWindow", "no window").ok);
  auto failed = sh->openWindow("https://app.example/", true, false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "no window");
  EXPECT_TRUE(core->calls("createWebview").empty());
}

// Requests that must be dropped silently, each against a window on the
// application origin; a good request among them is still answered once.
TEST_F(ShellTest, ForgedRequestsGetNoReply) {
  auto w = openMain();
  ASSERT_TRUE(w);
  // The token in uppercase, used to show that the token comparison is case sensitive.
  std::string upper = sh->token;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string t = sh->token;
  // Each line breaks one rule: no token, a wrong token, the uppercased token, a string id, a
  // fractional id, JSON cut short, args nested 20000 levels deep with no cmd, a body over 10 MiB
  // (10 << 20 is 10485760 bytes) with a wrong token, a non-object, and an empty message.
  const std::vector<std::string> forged = {
      R"({"id":1,"cmd":"notification_permission"})",
      R"({"ov":"wrong","id":2,"cmd":"notification_permission"})",
      R"({"ov":")" + upper + R"(","id":3,"cmd":"notification_permission"})",
      R"({"ov":")" + t + R"(","id":"4","cmd":"notification_permission"})",
      R"({"ov":")" + t + R"(","id":5.5,"cmd":"notification_permission"})",
      R"({"ov":")" + t + R"(","id":6,"cmd":"notification_permission")",
      R"({"ov":")" + t + R"(","id":7,"args":)" + std::string(20000, '[') + std::string(20000, ']') + "}",
      R"({"ov":"x","id":8,"cmd":"notification_permission","pad":")" + std::string(10 << 20, 'x') + R"("})",
      "[]",
      "",
  };
  // None of these may deliver anything; the delivery count of two further down proves it.
  for (const auto& m : forged) sh->onHostMessage(w, m);
  EXPECT_EQ(text(request(w, 9, "notification_permission")), R"({"id":9,"ok":true,"result":"granted"})");
  // The same id again, and a repeat of a forged one now well formed, are
  // treated by id alone: 9 is used up, 1 was never used.
  sh->onHostMessage(w, R"({"ov":")" + t + R"(","id":9,"cmd":"notification_permission"})");
  EXPECT_EQ(text(request(w, 1, "notification_permission")), R"({"id":1,"ok":true,"result":"granted"})");
  // Only two deliveries, for ids 9 and 1: the replay added none.
  EXPECT_EQ(deliveries().size(), 2u);
  // A web view without a window is not answered either: that of a closed
  // window, whose host bridge still reaches the shell. The pool takes tasks
  // in the order they came, and the good request behind it needs a second
  // task to be answered: by the time that answer is in, the first message
  // has been taken and checked.
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(other.ok());
  // The view id is kept before the close, because the window object is gone from the shell
  // afterwards.
  const std::uint32_t closedView = (*other)->view;
  ASSERT_TRUE(core->raise("window-close", {std::to_string((*other)->id)}).ok);
  // eventually polls until the shell has dropped the window, so the host bridge message below
  // names a view that no window owns.
  ASSERT_TRUE(eventually([&] { return sh->windowForView(closedView) == nullptr; }));
  ASSERT_TRUE(core->raise("host-bridge", {std::to_string(closedView),
                                          quote(R"({"ov":")" + t + R"(","id":10,"cmd":"notification_permission"})")})
                  .ok);
  ASSERT_TRUE(core->raise("host-bridge", {std::to_string(w->view),
                                          quote(R"({"ov":")" + t + R"(","id":11,"cmd":"notification_permission"})")})
                  .ok);
  // If id 10 had been answered, its reply would sit ahead of id 11 and take the third place; the
  // checks below then fail.
  auto all = waitDeliveries(3);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].view, w->view);
  EXPECT_EQ(all[2].raw, R"({"id":11,"ok":true,"result":"granted"})");
}

// The preload's two failures end the construction of the shell, and so the
// start, with their own texts.
TEST_F(ShellTest, APreloadThatCannotBeFilledFailsTheShell) {
  // The preload path inside the fixture's bundle directory, which each case removes or rewrites.
  const auto preload = dir.path() / "Resources" / "views" / "preload" / "index.js";
  struct preloadCase {
    std::optional<std::string> script;  // none: no file
    std::string error;
  };
  // One case has no file at all; the other has a file whose text lacks the placeholder the shell
  // fills in.
  const preloadCase cases[] = {
      {std::nullopt, "the preload (views/preload/index.js) is missing from the bundle"},
      {"window.__ovConfig = __OV_DESKTOP_CONFIG__;\n", "the preload has no settings placeholder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Removing first means the nullopt case really has no file, even after an earlier case wrote
    // one.
    std::filesystem::remove(preload);
    if (c.script) writeFile(preload, *c.script);
    // Each attempt builds a fresh shell from the fixture's inputs, so only the preload file
    // differs between cases.
    auto made = ov::newShell(sh->core, sh->bundle, sh->app, sh->paths, kStartPage);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().text, c.error);
  }
}

TEST_F(ShellTest, OffOriginPagesAreNeitherHeardNorAnswered) {
  auto w = openMain();
  ASSERT_TRUE(w);
  // Each address differs from the application origin in one part: the scheme, the port or the
  // host. Or it is a file or about address.
  for (const char* address : {"http://app.example/x", "https://app.example:8443/x", "https://evil.example/",
                              "file:///C:/x.html", "about:blank"}) {
    SCOPED_TRACE(address);
    // setURL changes the address the origin check uses, with no navigation event, so used request
    // ids are not cleared.
    w->setURL(address);
    sh->onHostMessage(w, R"({"ov":")" + sh->token + R"(","id":1,"cmd":"notification_permission"})");
    // An event sent to an off-origin page must not be delivered either.
    sh->emit(w, "ov:open", "/x");
  }
  EXPECT_TRUE(deliveries().empty());
  // The checks stopped before the id was recorded.
  EXPECT_TRUE(w->firstDelivery(1));
  // The host in uppercase still counts as the application origin, so the host comparison ignores
  // case.
  w->setURL("https://APP.example/back");
  EXPECT_EQ(text(request(w, 2, "notification_permission")), R"({"id":2,"ok":true,"result":"granted"})");
}

// One message arrives both through the polled queue and through the host-bridge event; id 42 must
// still get a single reply.
TEST_F(ShellTest, BothRoadsAnswerARequestOnce) {
  auto w = openMain();
  ASSERT_TRUE(w);
  // The thread gets its own copy of sh and loops in drainHostMessages.
  std::thread poller([s = sh] { s->drainHostMessages(); });
  poller.detach();  // runs for the life of the process, like the shell's
  const std::string m = R"({"ov":")" + sh->token + R"(","id":42,"cmd":"notification_permission"})";
  ASSERT_TRUE(core->queueHostMessage(w->view, m).ok);
  ASSERT_TRUE(core->raise("host-bridge", {std::to_string(w->view), quote(m)}).ok);
  // A later request, by the queue, is answered after the poller has passed
  // the first one; the first still has one reply.
  ASSERT_TRUE(core->queueHostMessage(w->view, R"({"ov":")" + sh->token + R"(","id":43,"cmd":"zoom"})").ok);
  // Two deliveries are 42 and 43; a duplicate reply to 42 would show up in the count below.
  waitDeliveries(2);
  int replies42 = 0;
  // The comparison's bool adds 0 or 1 to the count.
  for (const auto& d : deliveries()) replies42 += text(d.value) == R"({"id":42,"ok":true,"result":"granted"})";
  EXPECT_EQ(replies42, 1);
}

TEST_F(ShellTest, NavigationForgetsRequestIdsAndFollowsTheAddress) {
  auto w = openMain();
  ASSERT_TRUE(w);
  request(w, 5, "notification_permission");
  // did-navigate with an empty detail leaves the address at the start page, but still forgets the
  // used ids, so id 5 is answered again.
  ASSERT_TRUE(core->raise("webview-event", {std::to_string(w->view), quote("did-navigate"), quote("")}).ok);
  EXPECT_EQ(w->currentURL(), kStartPage);
  EXPECT_EQ(text(request(w, 5, "notification_permission")), R"({"id":5,"ok":true,"result":"granted"})");
  // did-commit-navigation takes its address from a JSON object, while did-navigate takes a plain
  // string.
  ASSERT_TRUE(core->raise("webview-event", {std::to_string(w->view), quote("did-commit-navigation"),
                                            quote(R"({"url":"https://app.example/next"})")})
                  .ok);
  EXPECT_EQ(w->currentURL(), "https://app.example/next");
  ASSERT_TRUE(core->raise("webview-event", {std::to_string(w->view), quote("did-navigate"),
                                            quote("https://elsewhere.example/")})
                  .ok);
  EXPECT_EQ(w->currentURL(), "https://elsewhere.example/");
  // Once the page is on another origin, neither requests nor emitted events reach it.
  std::size_t before = deliveries().size();
  sh->onHostMessage(w, R"({"ov":")" + sh->token + R"(","id":6,"cmd":"notification_permission"})");
  sh->emit(w, "ov:window", true);
  EXPECT_EQ(deliveries().size(), before);
  // Event names are matched case sensitively: "Did-Navigate" is ignored and the address stays as
  // it was.
  ASSERT_TRUE(core->raise("webview-event", {std::to_string(w->view), quote("Did-Navigate"), quote("https://app.example/")}).ok);
  EXPECT_EQ(w->currentURL(), "https://elsewhere.example/");
}

TEST_F(ShellTest, CommandArgumentsAndUnknownNames) {
  auto w = openMain();
  ASSERT_TRUE(w);
  struct commandCase {
    std::string cmd;
    std::string args;
    std::string reply;  // with id 1
  };
  // The table shows the rules. With args "[]", the argument check answers before the name lookup
  // does. Command names are case sensitive. Null args for show_download count as no id. A negative
  // badge count is accepted, and unknown fields are ignored. open_in_browser refuses non-web
  // schemes, "//" addresses, a quote and a percent sign; open_url accepts each of these.
  const std::vector<commandCase> cases = {
      {"nothing", "", R"({"error":"unknown command: nothing","id":1,"ok":false})"},
      {"Zoom", "", R"({"error":"unknown command: Zoom","id":1,"ok":false})"},
      {"nothing", "[]", R"({"error":"bad arguments for nothing","id":1,"ok":false})"},
      {"zoom", R"("x")", R"({"error":"bad arguments for zoom","id":1,"ok":false})"},
      {"zoom", R"({"count":"3"})", R"({"error":"bad arguments for zoom","id":1,"ok":false})"},
      {"show_download", R"({"id":1.5})", R"({"error":"bad arguments for show_download","id":1,"ok":false})"},
      {"show_download", "null", R"({"error":"unknown download","id":1,"ok":false})"},
      {"show_download", R"({"id":0})", R"({"error":"unknown download","id":1,"ok":false})"},
      {"show_download", R"({"id":-1})", R"({"error":"unknown download","id":1,"ok":false})"},
      {"set_badge_count", R"({"count":-5})", R"({"id":1,"ok":true,"result":null})"},
      {"notification_permission", R"({"unknown":[1]})", R"({"id":1,"ok":true,"result":"granted"})"},
      {"devtools", "", R"({"error":"no devtools in this build","id":1,"ok":false})"},
      {"open_in_browser", R"({"url":"mailto:a@example.com"})",
       R"({"error":"only web pages open in the browser","id":1,"ok":false})"},
      {"open_in_browser", R"({"url":"//evil.example/x"})",
       R"({"error":"only web pages open in the browser","id":1,"ok":false})"},
      {"open_in_browser", R"({"url":"https://docs.example/a"})", R"({"id":1,"ok":true,"result":null})"},
      {"open_url", R"({"url":"mailto:a@example.com"})", R"({"id":1,"ok":true,"result":null})"},
      {"open_in_browser", R"({"url":"https://docs.example/\" --x"})",
       R"({"error":"only web pages open in the browser","id":1,"ok":false})"},
      {"open_in_browser", R"({"url":"https://example.com/50%off"})",
       R"({"error":"only web pages open in the browser","id":1,"ok":false})"},
      {"open_url", R"({"url":"https://docs.example/\" --x"})", R"({"id":1,"ok":true,"result":null})"},
      {"open_url", R"({"url":"https://example.com/50%off"})", R"({"id":1,"ok":true,"result":null})"},
      {"window_state", "", R"({"id":1,"ok":true,"result":{"focused":true,"fullscreen":false,"maximized":false}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args);
    // navigated() clears the used ids, so every case can send id 1.
    w->navigated();
    EXPECT_EQ(text(request(w, 1, c.cmd, c.args)), c.reply);
  }
  // Only three calls reach openExternal: the accepted https address and two of the open_url cases.
  // The open_url case with the embedded quote replies ok but is not among these calls.
  auto opened = core->calls("openExternal");
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].text(0), "https://docs.example/a");
  EXPECT_EQ(opened[1].text(0), "mailto:a@example.com");
  EXPECT_EQ(opened[2].text(0), "https://example.com/50%off");
}

TEST_F(ShellTest, WindowCommandsActOnTheirWindow) {
  auto w = openMain();
  ASSERT_TRUE(w);
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(other.ok());
  std::int64_t id = 0;
  // Each run takes the next id, and id then holds the last one used, for the expected replies.
  auto run = [&](const std::string& cmd, const std::string& args = "") { return text(request(w, ++id, cmd, args)); };

  // Zoom in goes from 1.0 to 1.1. Two ins and one out come back to 1.1. Zoom with no step resets
  // to 1.0, and the other window stays at 1.0.
  run("zoom", R"({"step":"in"})");
  EXPECT_DOUBLE_EQ(core->webview(w->view).number("zoom"), 1.1);
  run("zoom", R"({"step":"in"})");
  run("zoom", R"({"step":"out"})");
  EXPECT_DOUBLE_EQ(core->webview(w->view).number("zoom"), 1.1);
  run("zoom");
  EXPECT_DOUBLE_EQ(core->webview(w->view).number("zoom"), 1.0);
  EXPECT_DOUBLE_EQ(core->webview((*other)->view).number("zoom"), 1.0);

  // The title is trimmed before it is set; a title of only spaces puts back the application's
  // default title.
  run("set_title", R"({"title":"  Inbox  "})");
  EXPECT_EQ(core->window(w->id).text("title"), "Inbox");
  run("set_title", R"({"title":"   "})");
  EXPECT_EQ(core->window(w->id).text("title"), "Ostrel Vane");

  // toggle_maximize sets maximized, and each title_bar_double_click then flips it, so two clicks
  // end maximized.
  run("toggle_maximize");
  EXPECT_TRUE(core->window(w->id).flag("maximized"));
  std::string state = run("window_state");
  EXPECT_EQ(state, R"({"id":)" + std::to_string(id) +
                       R"(,"ok":true,"result":{"focused":true,"fullscreen":false,"maximized":true}})");
  run("title_bar_double_click");
  EXPECT_FALSE(core->window(w->id).flag("maximized"));
  run("title_bar_double_click");
  EXPECT_TRUE(core->window(w->id).flag("maximized"));

  // failNext makes only the next minimizeWindow fail. Its text becomes the reply's error with ok
  // false, and the following minimize succeeds.
  ASSERT_TRUE(core->failNext("minimizeWindow", "cannot").ok);
  std::string refused = run("minimize");
  EXPECT_EQ(refused, R"({"error":"cannot","id":)" + std::to_string(id) + R"(,"ok":false})");
  run("minimize");
  EXPECT_TRUE(core->window(w->id).flag("minimized"));
  // Minimizing this window must not leave the other window both active and minimized.
  EXPECT_FALSE((*other)->isActive() && core->window((*other)->id).flag("minimized"));
  state = run("window_state");
  // After minimizing, focused is false while maximized stays true.
  EXPECT_EQ(state, R"({"id":)" + std::to_string(id) +
                       R"(,"ok":true,"result":{"focused":false,"fullscreen":false,"maximized":true}})");

  // "close" answers before the window goes.
  run("close");
  // The close comes after the reply, so the test waits for the call instead of checking at once.
  ASSERT_TRUE(core->waitForCall("closeWindow"));
  EXPECT_EQ(core->calls("closeWindow")[0].text(0), std::to_string(w->id));
}

class DevShellTest : public ShellTest {
  // The fixture builds its shell with this channel, so every test of this class runs a "dev"
  // build.
  std::string channel() const override { return "dev"; }
};

TEST_F(DevShellTest, DevtoolsToggleInADevelopmentBuild) {
  auto w = openMain();
  ASSERT_TRUE(w);
  EXPECT_EQ(text(request(w, 1, "devtools")), R"({"id":1,"ok":true,"result":null})");
  // Besides the null reply, the web view's dev_tools flag must now be on.
  EXPECT_TRUE(core->webview(w->view).flag("dev_tools"));
}

// Only a build whose channel is exactly "dev" has developer tools.
TEST_F(ShellTest, DevtoolsOnlyInTheDevChannel) {
  struct channelCase {
    const char* channel;
    bool toggles;
  };
  const std::vector<channelCase> cases = {
      {"dev", true}, {"Dev", false}, {"DEV", false}, {"dev ", false}, {" dev", false},
      {"development", false}, {"", false}, {"stable", false},
  };
  const electrobun::AppInfo app = sh->app;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("channel '") + c.channel + "'");
    // A fresh shell for each case, changing only the channel. It is stored in sh so that openMain
    // and request use it.
    auto made = ov::newShell(sh->core, sh->bundle, {app.Identifier, app.Name, c.channel}, sh->paths, kStartPage);
    ASSERT_TRUE(made.ok());
    sh = *made;
    auto w = openMain();
    ASSERT_TRUE(w);
    // The journal is cleared so that the webviewToggleDevTools count is for this case only.
    ASSERT_TRUE(core->clearJournal().ok);
    EXPECT_EQ(text(request(w, 1, "devtools")), c.toggles ? R"({"id":1,"ok":true,"result":null})"
                                                         : R"({"error":"no devtools in this build","id":1,"ok":false})");
    EXPECT_EQ(core->calls("webviewToggleDevTools").size(), c.toggles ? 1u : 0u);
    EXPECT_EQ(core->webview(w->view).flag("dev_tools"), c.toggles);
  }
}

TEST_F(ShellTest, DownloadsAreReportedAndShownByIdFromAnyWindow) {
  auto w = openMain();
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(w && other.ok());
  // Raises a webview-event on the given window's view; the report goes back to that window.
  auto event = [&](const std::shared_ptr<ov::appWindow>& win, const char* name, const std::string& detail) {
    ASSERT_TRUE(core->raise("webview-event", {std::to_string(win->view), quote(name), quote(detail)}).ok);
  };
  // Each event waits for its delivery before the next one is raised, which fixes the order the ids
  // are given in.
  event(w, "download-completed", R"({"filename":"a.pdf","destinationPath":"C:\\Users\\me\\Downloads\\report.pdf"})");
  waitDeliveries(1);
  event(*other, "download-failed", R"({"filename":"b.zip","destinationPath":"C:\\Downloads\\b.zip"})");
  waitDeliveries(2);
  event(*other, "download-completed", R"({"filename":"only-name.txt"})");
  waitDeliveries(3);
  event(*other, "download-completed", R"({"destinationPath":"D:/dir/"})");
  waitDeliveries(4);
  event(w, "download-completed", R"({"filename":"x","destinationPath":5})");
  waitDeliveries(5);
  event(w, "download-completed", R"({"destinationPath":"/second/one.bin"})");
  waitDeliveries(6);

  std::vector<std::string> got;
  // Ids 0, 1 and 2 go only to completed downloads with a string destinationPath, counted across
  // windows. The name is the path's last component, or the filename when there is no usable path.
  // "D:/dir/" gives an empty name, a failed download gets no id, and a destinationPath of 5 falls
  // back to "x" with no id.
  for (const auto& p : events(w->view, "ov:download")) got.push_back(text(p));
  EXPECT_EQ(got, (std::vector<std::string>{R"({"id":0,"name":"report.pdf","success":true})",
                                           R"({"name":"x","success":true})",
                                           R"({"id":2,"name":"one.bin","success":true})"}));
  got.clear();
  for (const auto& p : events((*other)->view, "ov:download")) got.push_back(text(p));
  EXPECT_EQ(got, (std::vector<std::string>{R"({"name":"b.zip","success":false})",
                                           R"({"name":"only-name.txt","success":true})",
                                           R"({"id":1,"name":"","success":true})"}));

  // A download id is found from any window: id 0 came from the first window. Id 3 was never given
  // out.
  EXPECT_EQ(text(request(*other, 1, "show_download", R"({"id":0})")), R"({"id":1,"ok":true,"result":null})");
  EXPECT_EQ(text(request(*other, 2, "show_download", R"({"id":3})")),
            R"({"error":"unknown download","id":2,"ok":false})");
  auto shown = core->calls("showItemInFolder");
  ASSERT_EQ(shown.size(), 1u);
  // The folder is shown for the full destination path, not for the reported name.
  EXPECT_EQ(shown[0].text(0), R"(C:\Users\me\Downloads\report.pdf)");
}

TEST_F(ShellTest, PreferenceChangesReachEveryWindow) {
  auto w = openMain();
  auto other = sh->openWindow("https://app.example/other", false, false);
  ASSERT_TRUE(w && other.ok());
  // The reply is the full preference set; launchAtLogin is whatever the stored preferences hold.
  std::string reply = text(request(w, 1, "set_desktop_prefs", R"({"change":{"closeToTray":false}})"));
  EXPECT_EQ(reply, R"({"id":1,"ok":true,"result":{"launchAtLogin":)" +
                       std::string(sh->prefs->get().LaunchAtLogin ? "true" : "false") +
                       R"(,"closeToTray":false,"tray":false}})");
  // Both windows, including the one opened with show false, hear the change exactly once.
  for (const auto& win : {w, *other}) {
    auto prefs = events(win->view, "ov:prefs");
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_NE(text(prefs[0]).find(R"("closeToTray":false,"tray":false})"), std::string::npos);
  }
  // Only the changed key is written to the file, indented by two spaces.
  EXPECT_EQ(readFile(dir.path() / "user" / "desktop.json"), "{\n  \"closeToTray\": false\n}");
  EXPECT_NE(text(request(w, 2, "desktop_prefs")).find(R"("closeToTray":false)"), std::string::npos);

  // The registry tool fails: the login-item write's error is the reply, close
  // to tray keeps its value, and every window still hears the preferences.
  sh->prefs = std::make_unique<ov::prefs>((dir.path() / "user" / "desktop.json").string(), sh->exe,
                                          ov::currentUserPlaces(),
                                          [](const std::vector<std::string>&) -> ov::Status {
                                            return ov::Error("exit status 5");
                                          });
  EXPECT_EQ(text(request(w, 3, "set_desktop_prefs", R"({"change":{"launchAtLogin":true,"closeToTray":true}})")),
            R"({"error":"exit status 5","id":3,"ok":false})");
  for (const auto& win : {w, *other}) {
    auto prefs = events(win->view, "ov:prefs");
    ASSERT_EQ(prefs.size(), 2u);
    // The second event still shows closeToTray false, so the failed request saved none of its
    // change.
    EXPECT_EQ(text(prefs[1]), R"({"launchAtLogin":false,"closeToTray":false,"tray":false})");
  }
  EXPECT_EQ(readFile(dir.path() / "user" / "desktop.json"), "{\n  \"closeToTray\": false\n}");
}

TEST_F(ShellTest, ExternalOriginsBecomeEveryWindowsRules) {
  auto w = openMain();
  ASSERT_TRUE(w);
  request(w, 1, "set_external_origins",
          R"({"origins":["https://Docs.Example:8443/a","mailto:x@example.com","","https://app.example/x",)"
          R"("https://docs.example:8443/b","http://other.example"]})");
  const std::string rules = R"(["^https://docs.example:8443/*","^https://docs.example:8443/*","^http://other.example/*"])";
  EXPECT_EQ(core->webview(w->view).text("navigation_rules"), rules);
  auto later = sh->openWindow("https://app.example/later", true, false);
  ASSERT_TRUE(later.ok());
  // A window opened later starts with the rules already in place.
  EXPECT_EQ(core->webview((*later)->view).text("navigation_rules"), rules);
  request(w, 2, "set_external_origins", R"({"origins":[]})");
  EXPECT_EQ(core->webview((*later)->view).text("navigation_rules"), "[]");
}

TEST_F(ShellTest, RefusedNavigationsAndNewWindowsGoWhereTheyBelong) {
  auto w = openMain();
  ASSERT_TRUE(w);
  auto event = [&](const char* name, const std::string& detail) {
    ASSERT_TRUE(core->raise("webview-event", {std::to_string(w->view), quote(name), quote(detail)}).ok);
  };
  // allowed false sends the address outside, and so does a missing allowed. allowed true does not,
  // and neither does a refused mailto address.
  event("will-navigate", R"({"url":"https://docs.example/a?b=1","allowed":false})");
  ASSERT_TRUE(core->waitForCall("openExternal", 1));
  event("will-navigate", R"({"url":"https://docs.example/allowed","allowed":true})");
  event("will-navigate", R"({"url":"mailto:a@example.com","allowed":false})");
  event("will-navigate", R"({"url":"https://docs.example/missing"})");
  ASSERT_TRUE(core->waitForCall("openExternal", 2));
  // A same-origin new window opens a second web view in the app. A web address elsewhere goes
  // outside unchanged, uppercase scheme included.
  event("new-window-open", "https://app.example/popup");
  ASSERT_TRUE(core->waitForCall("createWebview", 2));
  event("new-window-open", R"({"url":"HTTPS://docs.example/new"})");
  ASSERT_TRUE(core->waitForCall("openExternal", 3));
  // File and javascript addresses are neither opened outside nor given a window.
  event("new-window-open", "file:///C:/secret.txt");
  event("new-window-open", "javascript:alert(1)");
  // Addresses holding a quote are dropped on both routes. The percent address is opened outside,
  // unlike open_in_browser above.
  event("will-navigate", R"({"url":"https://docs.example/\" --x","allowed":false})");
  event("new-window-open", "https://docs.example/\" --x");
  event("new-window-open", "https://example.com/100%");
  ASSERT_TRUE(core->waitForCall("openExternal", 4));
  // A marker: the queue of tasks is passed once this one opens outside.
  event("new-window-open", "tel:+1");
  ASSERT_TRUE(core->waitForCall("openExternal", 5));
  std::vector<std::string> outside;
  for (const auto& c : core->calls("openExternal")) outside.push_back(c.text(0));
  EXPECT_EQ(outside, (std::vector<std::string>{"https://docs.example/a?b=1", "https://docs.example/missing",
                                               "HTTPS://docs.example/new", "https://example.com/100%", "tel:+1"}));
  // The last web view created is the popup, on the address the page asked for.
  auto popup = core->webview(core->webviews().back());
  EXPECT_EQ(popup.text("url"), "https://app.example/popup");
  EXPECT_EQ(core->calls("createWebview").size(), 2u);
}

// Closing: the main window hides while windows hide on close; otherwise the
// close goes through and the last window's close quits.
TEST_F(ShellTest, CloseRequestsHideOrCloseAndTheLastCloseQuits) {
  auto w = openMain();
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(w && other.ok());
  sh->prefs->setTray(true);  // a tray with close-to-tray on (the default)
  // Full screen is set directly on the core window, so the hide must be what clears it.
  ASSERT_TRUE(core->command("window_set", {std::to_string(w->id), "full_screen=1"}).ok);
  sh->closeRequested(w);
  Reply win = core->window(w->id);
  EXPECT_FALSE(win.flag("visible"));
  EXPECT_FALSE(win.flag("closed"));
  EXPECT_FALSE(win.flag("full_screen"));
  auto states = events(w->view, "ov:window");
  ASSERT_EQ(states.size(), 1u);
  // Hiding sends one state event with all three values false.
  EXPECT_EQ(text(states[0]), R"({"focused":false,"fullscreen":false,"maximized":false})");

  // Another window closes for real; the hidden main window keeps the
  // application running.
  sh->closeRequested(*other);
  ASSERT_TRUE(core->waitForCall("closeWindow"));
  // The core's window-close event is what removes the window from the shell's list.
  ASSERT_TRUE(core->raise("window-close", {std::to_string((*other)->id)}).ok);
  ASSERT_TRUE(eventually([&] { return sh->allWindows().size() == 1; }));
  // The hidden main window still counts, so the event loop is not stopped.
  EXPECT_TRUE(core->calls("stopEventLoop").empty());

  // Reopened: shown and activated.
  sh->showMain();
  EXPECT_TRUE(core->window(w->id).flag("visible"));
  ASSERT_EQ(core->calls("activateWindow").size(), 1u);
  // Hiding cleared its focus flag and the reopen does not set it: only the
  // core's focus event does.
  EXPECT_EQ(text(request(w, 1, "window_state")),
            R"({"id":1,"ok":true,"result":{"focused":false,"fullscreen":false,"maximized":false}})");
  ASSERT_TRUE(core->raise("window-focus", {std::to_string(w->id)}).ok);
  EXPECT_EQ(text(request(w, 2, "window_state")),
            R"({"id":2,"ok":true,"result":{"focused":true,"fullscreen":false,"maximized":false}})");

  // Without the tray the main window closes and, being the last, quits.
  sh->prefs->setTray(false);
  core->clearJournal();
  sh->closeRequested(w);
  // closeRequested calls closeWindow at once. The core's close event then removes the window and,
  // as it was the last, stops the loop.
  ASSERT_EQ(core->calls("closeWindow").size(), 1u);
  ASSERT_TRUE(core->raise("window-close", {std::to_string(w->id)}).ok);
  ASSERT_TRUE(core->waitForCall("stopEventLoop"));
  EXPECT_EQ(sh->mainWindow(), nullptr);
  EXPECT_TRUE(sh->allWindows().empty());
}

TEST_F(ShellTest, QuitClosesForRealAndShowMainRestoresOrReopens) {
  auto w = openMain();
  ASSERT_TRUE(w);
  sh->prefs->setTray(true);
  // The window is minimized on the core directly; showMain must restore it as well as show it.
  ASSERT_TRUE(core->command("window_set", {std::to_string(w->id), "minimized=1"}).ok);
  sh->showMain();
  Reply win = core->window(w->id);
  EXPECT_FALSE(win.flag("minimized"));
  EXPECT_TRUE(win.flag("visible"));

  sh->quit();
  // quit stops the event loop once, and it sets the state that later close requests follow.
  EXPECT_EQ(core->calls("stopEventLoop").size(), 1u);
  // Once quitting, a close request on the main window closes it.
  sh->closeRequested(w);
  EXPECT_EQ(core->calls("closeWindow").size(), 1u);
  ASSERT_TRUE(core->raise("window-close", {std::to_string(w->id)}).ok);
  ASSERT_TRUE(eventsHandled(w));
  EXPECT_EQ(sh->mainWindow(), nullptr);
  // No second quit from the last close.
  EXPECT_EQ(core->calls("stopEventLoop").size(), 1u);

  // With no main window, reopening opens one on the start page.
  sh->showMain();
  auto again = sh->mainWindow();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, w);
  // The new main window loads the start page, not the old window's address.
  EXPECT_EQ(core->webview(again->view).text("url"), kStartPage);
}

TEST_F(ShellTest, FocusBlurAndMovesReportTheWindowState) {
  auto w = openMain();
  auto other = sh->openWindow("https://app.example/other", false, false);
  ASSERT_TRUE(w && other.ok());
  // A window opened with show false reports all three values false.
  EXPECT_EQ(text(sh->windowState(*other)), R"({"focused":false,"fullscreen":false,"maximized":false})");
  ASSERT_TRUE(core->raise("window-focus", {std::to_string((*other)->id)}).ok);
  EXPECT_EQ(sh->focusedWindow(), *other);
  ASSERT_TRUE(core->raise("window-blur", {std::to_string((*other)->id)}).ok);
  // After the focus event this window is the focused one.
  EXPECT_EQ(sh->focusedWindow(), *other);  // blur leaves it
  ASSERT_TRUE(core->raise("window-move", {std::to_string(w->id), "10", "20"}).ok);
  // Three deliveries: focus and blur on the other window, and a state report to w for its move.
  waitDeliveries(3);
  std::vector<std::string> got;
  for (const auto& p : events((*other)->view, "ov:window")) got.push_back(text(p));
  // The window was opened hidden: it is not focused while not visible.
  EXPECT_EQ(got.size(), 2u);
  // Moving w reports its state to w alone.
  EXPECT_EQ(events(w->view, "ov:window").size(), 1u);

  // The focused window stays so while others close, and is gone with its own
  // close: the tray's zoom and reload then have no window to act on.
  ASSERT_TRUE(core->raise("window-close", {std::to_string(w->id)}).ok);
  ASSERT_TRUE(eventually([&] { return sh->allWindows().size() == 1; }));
  // Closing w leaves the focused window unchanged.
  EXPECT_EQ(sh->focusedWindow(), *other);
  ASSERT_TRUE(core->raise("window-close", {std::to_string((*other)->id)}).ok);
  ASSERT_TRUE(eventually([&] { return sh->allWindows().empty(); }));
  EXPECT_EQ(sh->focusedWindow(), nullptr);
}

}  // namespace
