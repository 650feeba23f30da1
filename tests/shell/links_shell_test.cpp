// What the links of a launch and a clicked notification do with the shell:
// events to the main window's page, the main window brought to the front, or
// a main window opened on the page.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "build_config.h"
#include "links.h"
#include "shell_fixture.h"
// After the fixture: <windows.h> renames some of the core's operations.
// clang-format off
#include "registry_test_support.h"
// clang-format on

namespace {

using namespace ov::test;

const std::string ID = buildconfig::appIdentifier;

// What one action did to a shell that has a main window.
struct Seen {
  std::vector<std::string> opens;  // "ov:open" payloads
  std::vector<std::string> auths;  // "ov:auth" payloads
  std::size_t activations = 0;
  std::size_t windowsMade = 0;
};

class LinksShellTest : public ShellTest {
 protected:
  Seen seenBy(const std::shared_ptr<ov::appWindow>& w) {
    return {events(w->view, "ov:open"), events(w->view, "ov:auth"), core->calls("activateWindow").size(),
            core->calls("createWindow").size()};
  }

  // A new shell without windows, on an emptied stand-in.
  void freshShell() {
    ASSERT_TRUE(core->reset().ok);
    auto made = ov::newShell(sh->core, sh->bundle, sh->app, sh->paths, kStartPage);
    ASSERT_TRUE(made.ok()) << made.error().text;
    sh = *made;
  }

  // The address of the main window that an action opened.
  std::string openedMainAt() {
    auto w = sh->mainWindow();
    if (!w) return "(no main window)";
    EXPECT_TRUE(core->window(w->id).flag("visible"));
    return core->webview(w->view).text("url");
  }
};

TEST_F(LinksShellTest, LinksWithAMainWindowGoToItsPage) {
  struct Case {
    std::vector<std::string> links;
    std::vector<std::string> opens, auths;
  };
  const std::string callback = ID + "://callback?code=1&state=%41#frag";
  const Case cases[] = {
      {{"ostrel-vane://docs/abc?x=1"}, {R"("/docs/abc?x=1")"}, {}},
      {{"Ostrel-Vane://a", "ostrel-vane://b"}, {R"("/a")"}, {}},
      // A callback anywhere wins, reaches the page unchanged, and navigates nothing.
      {{"ostrel-vane://docs", callback, ID + ":///callback?code=2"}, {}, {json::encode(json::Value(callback)).text}},
      // A link of the identifier's scheme that is no callback names no page.
      {{ID + "://host/other"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.links.front());
    freshShell();
    auto w = openMain();
    ASSERT_TRUE(w);
    ASSERT_TRUE(core->command("window_set", {std::to_string(w->id), "minimized=1", "visible=0"}).ok);
    core->clearJournal();

    sh->openLinks(c.links);
    Seen seen = seenBy(w);
    EXPECT_EQ(seen.opens, c.opens);
    EXPECT_EQ(seen.auths, c.auths);
    // Always brought to the front.
    EXPECT_EQ(seen.activations, 1u);
    Reply win = core->window(w->id);
    EXPECT_TRUE(win.flag("visible"));
    EXPECT_FALSE(win.flag("minimized"));
    EXPECT_EQ(seen.windowsMade, 0u);
    EXPECT_EQ(core->webview(w->view).text("url"), kStartPage);
  }
}

// Launches without links, once the start has made the main window: each
// brings it forward, restored, shown and activated, unless the login item
// made it ("--autostart", exactly).
TEST_F(LinksShellTest, LaunchesWithoutLinksBringTheMainWindowForwardUnlessAutostarted) {
  // The bundle's preloads, which the start hands to the web-view runtime.
  for (const char* name : {"preload-full.js", "preload-sandboxed.js"}) writeFile(dir.path() / "Resources" / name, "");
  {
    // The start's registrations find no registry tool and are skipped.
    NoToolOnPath noTool(dir.path());
    sh->start({});
  }
  auto w = sh->mainWindow();
  ASSERT_TRUE(w);
  const std::string id = std::to_string(w->id);
  struct Case {
    std::vector<std::string> args;
    bool forward;
  };
  const Case cases[] = {
      {{}, true},
      {{"--foo"}, true},
      {{"--Autostart"}, true},
      {{"--autostart"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    ASSERT_TRUE(core->command("window_set", {id, "minimized=1", "visible=0"}).ok);
    core->clearJournal();

    sh->handleArgs(c.args);
    std::vector<std::string> calls;
    for (const auto& call : core->journal()) {
      if (call.name == "restoreWindow" || call.name == "showWindow" || call.name == "activateWindow")
        calls.push_back(call.name + " " + call.args.at(0) + (call.args.size() > 1 ? " " + call.args[1] : ""));
    }
    if (c.forward) {
      EXPECT_EQ(calls, (std::vector<std::string>{"restoreWindow " + id, "showWindow " + id + " 1",
                                                 "activateWindow " + id}));
    } else {
      EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(core->window(w->id).flag("visible"), c.forward);
    EXPECT_TRUE(core->calls("createWindow").empty());
  }
}

TEST_F(LinksShellTest, LinksWithoutAMainWindowOpenOneOnTheirPage) {
  struct Case {
    std::vector<std::string> links;
    std::string address;
  };
  const Case cases[] = {
      {{ID + "://callback?code=1#frag"}, "https://app.example/callback?code=1"},
      {{ID + "://callback"}, "https://app.example/callback"},
      {{"ostrel-vane://docs", ID + "://any.host/callback?c=%20"}, "https://app.example/callback?c=%20"},
      {{"OSTREL-VANE:docs/a?x=1#y"}, "https://app.example/docs/a?x=1#y"},
      // No page: the origin itself, not the start page.
      {{ID + "://host/other"}, "https://app.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.links.front());
    freshShell();
    sh->openLinks(c.links);
    EXPECT_EQ(openedMainAt(), c.address);
    EXPECT_TRUE(core->calls(kEvaluate).empty());
  }
}

TEST_F(LinksShellTest, OpenPageSendsAPathOnlyWhenThereIsOne) {
  auto w = openMain();
  ASSERT_TRUE(w);
  sh->openPage("");
  sh->openPage("/inbox?x=1");
  Seen seen = seenBy(w);
  EXPECT_EQ(seen.opens, (std::vector<std::string>{R"("/inbox?x=1")"}));
  EXPECT_EQ(seen.activations, 2u);
  EXPECT_EQ(seen.windowsMade, 1u);
}

TEST_F(LinksShellTest, AnEventToAnOffOriginPageIsDroppedButTheWindowComesToTheFront) {
  auto w = openMain();
  ASSERT_TRUE(w);
  w->setURL("https://elsewhere.example/");
  sh->openLinks({"ostrel-vane://a", ID + "://callback?code=1"});
  sh->openPage("/b");
  EXPECT_TRUE(core->calls(kEvaluate).empty());
  EXPECT_EQ(core->calls("activateWindow").size(), 2u);
}

TEST_F(LinksShellTest, AFailedOpenIsSilentAndTheNextLaunchTriesAgain) {
  ASSERT_TRUE(core->failNext("createWindow", "no window").ok);
  sh->openPage("/a");
  EXPECT_EQ(sh->mainWindow(), nullptr);
  sh->openPage("/b");
  EXPECT_EQ(openedMainAt(), "https://app.example/b");
}

TEST_F(LinksShellTest, AClosedMainWindowIsReopenedOnTheLinksPage) {
  auto w = openMain();
  auto other = sh->openWindow("https://app.example/other", true, false);
  ASSERT_TRUE(w && other.ok());
  ASSERT_TRUE(core->raise("window-close", {std::to_string(w->id)}).ok);
  ASSERT_TRUE(eventsHandled(w));
  ASSERT_EQ(sh->mainWindow(), nullptr);
  core->clearJournal();

  sh->openLinks({ID + "://callback?code=7"});
  EXPECT_EQ(openedMainAt(), "https://app.example/callback?code=7");
  EXPECT_NE(sh->mainWindow(), *other);
  EXPECT_TRUE(core->calls(kEvaluate).empty());
}

// Two callers want the main window while there is none, the second while
// the first's window is being made (its createWindow held): one window is
// opened as the main one, and the second caller's wish is acted on in it.
TEST_F(LinksShellTest, TwoCallersAtOnceOpenOneMainWindow) {
  for (const char* name : {"preload-full.js", "preload-sandboxed.js"}) writeFile(dir.path() / "Resources" / name, "");
  using Caller = std::function<void(ov::shell&)>;
  const Caller tray = [](ov::shell& s) { s.showMain(); };
  const Caller notice = [](ov::shell& s) { s.openNotice("/inbox"); };
  struct Case {
    const char* name;
    Caller first, second;
    std::string address;
    std::vector<std::string> opens;
    bool intoTray = false;  // close-to-tray on, so that an autostart opens it hidden
  };
  const Case cases[] = {
      {"a notice while the tray opens it", tray, notice, kStartPage, {R"("/inbox")"}},
      {"the tray while a link opens it", [](ov::shell& s) { s.openPage("/a"); }, tray, "https://app.example/a", {}},
      {"two reopens", tray, tray, kStartPage, {}},
      {"the tray during the start", [](ov::shell& s) { s.start({}); }, tray, kStartPage, {}},
      // Last: the preference stays in the user folder for later shells.
      {"a notice during a start into the tray", [](ov::shell& s) { s.start({"--autostart"}); }, notice, kStartPage,
       {R"("/inbox")"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshShell();
    if (c.intoTray) sh->prefs->setTray(true);
    NoToolOnPath noTool(dir.path());
    std::jthread first;
    {
      Hold hold(*core, "createWindow");
      ASSERT_TRUE(hold.placed());
      first = std::jthread([&c, s = sh] { c.first(*s); });
      ASSERT_TRUE(core->waitForCall("createWindow"));
      c.second(*sh);
      EXPECT_TRUE(hold.release());
    }
    first.join();

    std::size_t mains = 0;
    for (const auto& w : sh->allWindows()) mains += w->main;
    EXPECT_EQ(mains, 1u);
    EXPECT_EQ(core->calls("createWindow").size(), 1u);
    EXPECT_EQ(openedMainAt(), c.address);
    if (auto w = sh->mainWindow()) {
      EXPECT_EQ(events(w->view, "ov:open"), c.opens);
    }
  }
}

TEST_F(LinksShellTest, ANoticeOpensOnlyApplicationPaths) {
  auto w = openMain();
  ASSERT_TRUE(w);
  for (const char* target : {"/a?b=1#c", "/", "//evil.example/x", "https://evil.example/", "/a\\b", "/a%zz", ""})
    sh->openNotice(target);
  EXPECT_EQ(seenBy(w).opens, (std::vector<std::string>{R"("/a?b=1#c")", R"("/")"}));
  EXPECT_EQ(core->calls("activateWindow").size(), 7u);

  // Without a main window a foreign target opens the origin itself.
  freshShell();
  sh->openNotice("https://evil.example/x");
  EXPECT_EQ(openedMainAt(), "https://app.example");
}

}  // namespace
