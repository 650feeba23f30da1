#include "taskbar_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "registry_test_support.h"
#include "sys_windows.h"
#include "theme_value.h"

namespace {

using namespace std::chrono_literals;
using ThemeValue = ov::test::TestKeys;
using ov::test::RealThemeValue;

void run(const std::vector<std::string>& args) {
  auto st = ov::reg(args);
  ASSERT_TRUE(st.ok()) << st.error().text;
}

TEST_F(ThemeValue, OnlyANonZeroDwordIsLight) {
  struct valueCase {
    const char* what;
    std::vector<std::string> add;  // the value's type and data; empty: absent
    bool light;
  };
  const std::vector<valueCase> cases = {
      {"1", {"/t", "REG_DWORD", "/d", "1"}, true},
      {"2", {"/t", "REG_DWORD", "/d", "2"}, true},
      {"0", {"/t", "REG_DWORD", "/d", "0"}, false},
      {"absent", {}, false},
      {"the string 1", {"/t", "REG_SZ", "/d", "1"}, false},
      {"a QWORD 1", {"/t", "REG_QWORD", "/d", "1"}, false},
      {"binary 01000000", {"/t", "REG_BINARY", "/d", "01000000"}, false},
  };
  const std::string key = root + "\\Personalize";
  const std::wstring subkey = sys::widen(key.substr(std::string("HKCU\\").size()));
  EXPECT_FALSE(ov::openThemeKey(subkey)) << "no key yet";
  EXPECT_FALSE(ov::readLightTaskbar(ov::registryKey()));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run({"add", key, "/f"});
    (void)ov::reg({"delete", key, "/v", "SystemUsesLightTheme", "/f"});
    if (!c.add.empty()) {
      std::vector<std::string> args = {"add", key, "/v", "SystemUsesLightTheme"};
      args.insert(args.end(), c.add.begin(), c.add.end());
      args.push_back("/f");
      run(args);
    }
    ov::registryKey opened = ov::openThemeKey(subkey);
    ASSERT_TRUE(opened);
    EXPECT_EQ(ov::readLightTaskbar(opened), c.light);
  }
}

// What the watcher reported, in order.
struct Readings {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<bool> seen;
};

// One test for everything that changes the real key, so that no two change it
// at once.
TEST(TaskbarTheme, ReadsAndWatchesTheRealKey) {
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  const std::string other = "OstrelVaneTestOther-" + std::to_string(GetCurrentProcessId());
  RealThemeValue restore;
  auto setLight = [&](const char* v) {
    run({"add", key, "/v", "SystemUsesLightTheme", "/t", "REG_DWORD", "/d", v, "/f"});
  };
  int touches = 0;
  // Changes another value of the key: it wakes the watcher without changing
  // the reading.
  auto touchOther = [&] {
    run({"add", key, "/v", other, "/t", "REG_DWORD", "/d", std::to_string(++touches), "/f"});
  };

  setLight("1");
  EXPECT_TRUE(ov::taskbarIsLight());
  setLight("0");
  EXPECT_FALSE(ov::taskbarIsLight());

  auto readings = std::make_shared<Readings>();
  ov::watchTaskbarTheme([readings](bool light) {
    std::lock_guard lock(readings->mu);
    readings->seen.push_back(light);
    readings->changed.notify_all();
  });

  // A change made while the watcher is between two waits is noticed only at
  // the next wake, so while waiting, wake it now and then.
  auto waitForCalls = [&](size_t n) {
    for (int round = 0; round < 60; ++round) {
      {
        std::unique_lock lock(readings->mu);
        if (readings->changed.wait_for(lock, 1s, [&] { return readings->seen.size() >= n; })) break;
      }
      touchOther();
    }
    std::lock_guard lock(readings->mu);
    return readings->seen;
  };

  setLight("1");
  EXPECT_EQ(waitForCalls(1), (std::vector<bool>{true}));

  setLight("1");  // the same reading again
  touchOther();   // another value
  setLight("0");
  EXPECT_EQ(waitForCalls(2), (std::vector<bool>{true, false})) << "no call without a new reading";

  setLight("1");
  EXPECT_EQ(waitForCalls(3), (std::vector<bool>{true, false, true}));
  run({"delete", key, "/v", "SystemUsesLightTheme", "/f"});
  EXPECT_EQ(waitForCalls(4), (std::vector<bool>{true, false, true, false})) << "a deleted value is dark";

  (void)ov::reg({"delete", key, "/v", other, "/f"});
}

}  // namespace
