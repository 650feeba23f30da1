/*
 * Tests two parts of the shell's notices. appPath keeps only targets that are page paths of the
 * application. noticeRouter sends each notification either to pop-ups or to the core notification.
 * Roads builds the routes the router is given, and records every call under its mutex so that
 * threads can share it. The router starts pop-ups at most once; when that start fails, every
 * notification goes to the core instead.
 */
#include "notices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// appPath returns the target unchanged or empty. A kept target starts with a single "/", never
// "//" or "/\". It has no backslash, no control character and no leading space, and each of its
// percent escapes is whole: "/docs/%2" is dropped.
TEST(AppPath, OnlyPagePathsOfTheApplication) {
  using namespace std::string_literals;
  const struct {
    std::string target;
    bool kept;
  } cases[] = {
      {"/", true},
      {"/docs/x?y=1#z", true},
      {"/%2e%2e/%2e%2e/x", true},  // resolved against the application origin, it stays there
      {"/x@evil.example", true},   // a path, not user information
      {"/search?q=a%20b&u=https://evil.example/", true},
      {"", false},
      {"docs/x", false},
      {"https://app.example/docs", false},
      {"https://evil.example/", false},
      {"//evil.example/x", false},
      {"///evil.example/x", false},
      {"javascript:alert(1)", false},
      {"file:///C:/Windows/win.ini", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"/\\evil.example/x", false},
      {"\\\\evil.example\\x", false},
      {"/docs\\..\\..\\x", false},
      {"/docs\r\nSet-Cookie: x", false},
      {"/docs\n", false},
      {"/docs/%zz", false},
      {"/docs/%2", false},
      {"/docs\0/x"s, false},
      {"/docs\t/x", false},
      {" /docs", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ov::appPath(c.target), c.kept ? c.target : "") << c.target;
  }
}

// A router whose roads record what reaches them.
struct Roads {
  // One notification as it reached a route. Core records leave target empty, and pop-up records
  // leave subtitle empty.
  struct shown {
    std::string title, body, subtitle, target;
    bool sound = false;
  };
  std::mutex mu;  // guards everything below
  // Counts calls to startPopups, whether they succeed or fail.
  int starts = 0;
  std::vector<shown> popups, core;
  std::vector<std::string> lines;

  // popupsStart decides whether starting pop-ups yields a show function or an error. Every show
  // returns showResult.
  ov::noticeRoads make(bool popupsStart, ov::Status showResult = {}) {
    ov::noticeRoads r;
    // The count is raised before the outcome is chosen, so a failed start is counted too.
    r.startPopups = [this, popupsStart, showResult]() -> ov::Result<ov::noticeRoads::show> {
      {
        std::lock_guard lock(mu);
        ++starts;
      }
      if (!popupsStart) return ov::Error("no window class");
      return ov::noticeRoads::show(
          [this, showResult](std::string_view title, std::string_view body, bool sound, std::string_view target) {
            std::lock_guard lock(mu);
            popups.push_back({std::string(title), std::string(body), "", std::string(target), sound});
            return showResult;
          });
    };
    r.coreNotification = [this](const std::string& title, const std::string& body, const std::string& subtitle,
                                bool silent) {
      std::lock_guard lock(mu);
      // The core takes a silent flag; storing its negation lets a test compare sound on either
      // route the same way.
      core.push_back({title, body, subtitle, "", !silent});
      return ov::Status();
    };
    r.diagnostic = [this](std::string_view text) {
      std::lock_guard lock(mu);
      lines.emplace_back(text);
    };
    return r;
  }
};

// notify takes title, subtitle, body, target and sound. The pop-up road is started once for three
// calls. It gets the target passed through appPath, so the scheme-relative and script targets
// arrive empty. The core road is never used.
TEST(NoticeRouter, PopupsStartOnceAndGetTheFilteredTarget) {
  Roads roads;
  ov::noticeRouter router(roads.make(true));
  EXPECT_TRUE(router.notify("Title", "Sub", "Body", "/chat/1?m=2", true));
  EXPECT_TRUE(router.notify("T2", "S2", "B2", "//evil.example/x", false));
  EXPECT_TRUE(router.notify("T3", "", "B3", "javascript:alert(1)", true));
  EXPECT_EQ(roads.starts, 1);
  ASSERT_EQ(roads.popups.size(), 3u);
  EXPECT_EQ(roads.popups[0].title, "Title");
  EXPECT_EQ(roads.popups[0].body, "Body");
  EXPECT_EQ(roads.popups[0].target, "/chat/1?m=2");
  EXPECT_TRUE(roads.popups[0].sound);
  EXPECT_EQ(roads.popups[1].target, "");
  EXPECT_FALSE(roads.popups[1].sound);
  EXPECT_EQ(roads.popups[2].target, "");
  EXPECT_TRUE(roads.core.empty());
  EXPECT_TRUE(roads.lines.empty());
}

// The show's error becomes notify's own result, and the core is not tried as a fallback.
TEST(NoticeRouter, AFailedShowIsTheCommandsErrorWithoutFallback) {
  Roads roads;
  ov::noticeRouter router(roads.make(true, ov::Error("the notification popups have stopped")));
  auto result = router.notify("Title", "Sub", "Body", "/", true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "the notification popups have stopped");
  EXPECT_TRUE(roads.core.empty());
}

// Eight threads race to send the first notification. Starting is still tried once, and one
// diagnostic line reports the start error behind a fixed prefix. All eight reach the core with an
// empty subtitle.
TEST(NoticeRouter, WithoutPopupsOneDiagnosticAndTheCoreForEveryNotification) {
  Roads roads;
  ov::noticeRouter router(roads.make(false));
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&router, i] {
      EXPECT_TRUE(router.notify("T" + std::to_string(i), "Sub", "B", "/x", i % 2 == 0));
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(roads.starts, 1) << "a failed start is not tried again";
  EXPECT_EQ(roads.lines, std::vector<std::string>{"notifications without clicks: no window class"});
  ASSERT_EQ(roads.core.size(), 8u);
  for (const auto& n : roads.core) {
    EXPECT_EQ(n.subtitle, "") << "the subtitle is never shown";
    EXPECT_EQ(n.body, "B");
    // Titles end in the digit i, so an even i was sent with sound and must arrive not silent.
    const bool even = (n.title.back() - '0') % 2 == 0;
    EXPECT_EQ(n.sound, even) << "silent exactly when sound is false: " << n.title;
  }
}

}  // namespace
