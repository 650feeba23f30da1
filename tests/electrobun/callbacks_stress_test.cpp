// Callbacks raised from several threads while other threads register and
// replace handlers: every call must reach a handler (the old one or the new
// one), nothing may deadlock, and replaced handlers must stay alive for the
// calls that are still running them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "electrobun/callback_shims.h"
#include "electrobun/callbacks.h"
#include "standin_core.h"

namespace electrobun {
namespace {

constexpr int kRaisers = 6;
constexpr int kRegistrars = 3;
constexpr int kRaisesPerThread = 18000;  // a multiple of the six kinds
constexpr std::uint32_t kIds = 8;
constexpr std::uint32_t kFirstId = 0x30000;

// Calls that reached a handler, by kind. Shared by every generation of
// handlers; a handler also checks that its captures are still alive.
struct Hits {
  std::atomic<std::uint64_t> window{0}, navigation{0}, message{0}, tray{0}, url{0}, quit{0};
  std::atomic<std::uint64_t> wrongValues{0};
};

// A capture that notices use after destruction.
struct Alive {
  static constexpr std::uint32_t kMagic = 0xA11CE;
  std::uint32_t magic = kMagic;
  ~Alive() { magic = 0; }
};

WindowCallbacks windowRecord(std::shared_ptr<Hits> hits) {
  auto alive = std::make_shared<Alive>();
  WindowCallbacks c;
  c.Move = [hits, alive](std::uint32_t, double x, double y) {
    if (alive->magic != Alive::kMagic || x != 1 || y != 2) ++hits->wrongValues;
    ++hits->window;
  };
  c.Close = [hits, alive](std::uint32_t) { ++hits->window; };
  return c;
}

WebviewCallbacks webviewRecord(std::shared_ptr<Hits> hits, std::uint32_t verdict) {
  auto alive = std::make_shared<Alive>();
  WebviewCallbacks c;
  c.DecideNavigation = [hits, alive, verdict](std::uint32_t, const std::string& url) {
    if (alive->magic != Alive::kMagic || url != "https://a/") ++hits->wrongValues;
    ++hits->navigation;
    return verdict;
  };
  c.HostBridge = [hits, alive](std::uint32_t, const std::string& m) {
    if (alive->magic != Alive::kMagic || m != "{}") ++hits->wrongValues;
    ++hits->message;
  };
  return c;
}

void installSlots(std::shared_ptr<Hits> hits) {
  auto alive = std::make_shared<Alive>();
  setStatusItemHandler([hits, alive](std::uint32_t, const std::string& action) {
    if (alive->magic != Alive::kMagic || action != "tray:open") ++hits->wrongValues;
    ++hits->tray;
  });
  setURLOpenHandler([hits, alive](const std::string& url) {
    if (alive->magic != Alive::kMagic || url != "ostrel-vane://x") ++hits->wrongValues;
    ++hits->url;
  });
  setQuitRequestedHandler([hits, alive] {
    if (alive->magic != Alive::kMagic) ++hits->wrongValues;
    ++hits->quit;
  });
}

TEST(CallbacksStress, EveryRaiseReachesAHandlerWhileRecordsAreReplaced) {
  auto hits = std::make_shared<Hits>();
  for (std::uint32_t i = 0; i < kIds; ++i) {
    registerWindowCallbacks(kFirstId + i, windowRecord(hits));
    registerWebviewCallbacks(kFirstId + i, webviewRecord(hits, 1));
  }
  installSlots(hits);

  std::atomic<bool> raising{true};
  std::atomic<std::uint64_t> badVerdicts{0};
  std::vector<std::thread> registrars;
  for (int r = 0; r < kRegistrars; ++r) {
    registrars.emplace_back([&, r] {
      std::mt19937 rng(r);
      while (raising) {
        const std::uint32_t id = kFirstId + rng() % kIds;
        switch (rng() % 5) {
          case 0:
            registerWindowCallbacks(id, windowRecord(hits));
            break;
          case 1:
            registerWebviewCallbacks(id, webviewRecord(hits, 1 + rng() % 2));
            break;
          // Records without handlers must leave the earlier ones in place.
          case 2:
            registerWindowCallbacks(id, WindowCallbacks{});
            registerWebviewCallbacks(id, WebviewCallbacks{});
            break;
          case 3:
            installSlots(hits);
            break;
          default:
            std::this_thread::yield();
            break;
        }
      }
    });
  }

  std::vector<std::thread> raisers;
  for (int t = 0; t < kRaisers; ++t) {
    raisers.emplace_back([&, t] {
      std::mt19937 rng(100 + t);
      for (int i = 0; i < kRaisesPerThread; ++i) {
        const std::uint32_t id = kFirstId + rng() % kIds;
        switch (i % 6) {
          case 0:
            eb_shim_window_move(id, 1, 2);
            break;
          case 1:
            eb_shim_window_close(id);
            break;
          case 2: {
            const std::uint32_t verdict = eb_shim_decide_navigation(id, "https://a/");
            if (verdict != 1 && verdict != 2) ++badVerdicts;
            break;
          }
          case 3:
            eb_shim_webview_host_bridge(id, "{}");
            break;
          case 4:
            eb_shim_status_item(id, "tray:open");
            break;
          case 5:
            eb_shim_url_open("ostrel-vane://x");
            eb_shim_quit_requested();
            break;
        }
      }
    });
  }
  for (auto& t : raisers) t.join();
  raising = false;
  for (auto& t : registrars) t.join();

  const std::uint64_t perKind = std::uint64_t{kRaisers} * kRaisesPerThread / 6;
  EXPECT_EQ(hits->window, 2 * perKind);
  EXPECT_EQ(hits->navigation, perKind);
  EXPECT_EQ(hits->message, perKind);
  EXPECT_EQ(hits->tray, perKind);
  EXPECT_EQ(hits->url, perKind);
  EXPECT_EQ(hits->quit, perKind);
  EXPECT_EQ(hits->wrongValues, 0u);
  EXPECT_EQ(badVerdicts, 0u);

  setStatusItemHandler(nullptr);
  setURLOpenHandler(nullptr);
  setQuitRequestedHandler(nullptr);
}

// Handlers that register, create windows and raise nested callbacks from
// inside a callback, on many threads at once: the registry's lock is never
// held while a handler runs, so none of this can deadlock.
TEST(CallbacksStress, HandlersThatRegisterAndDispatchFromInsideCallbacks) {
  constexpr std::uint32_t kBase = 0x31000;
  std::atomic<std::uint64_t> inner{0};
  std::atomic<std::uint64_t> outer{0};
  for (std::uint32_t i = 0; i < kIds; ++i) {
    WindowCallbacks c;
    c.Focus = [&inner](std::uint32_t) { ++inner; };
    c.Blur = [&, i](std::uint32_t window) {
      ++outer;
      // Replace this very record while running from it, then dispatch again.
      WindowCallbacks again;
      again.Focus = [&inner](std::uint32_t) { ++inner; };
      again.Blur = [&outer](std::uint32_t) { ++outer; };
      registerWindowCallbacks(kBase + (i + 1) % kIds, again);
      eb_shim_window_focus(window);
    };
    registerWindowCallbacks(kBase + i, c);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kRaisers; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 5000; ++i) eb_shim_window_blur(kBase + (t + i) % kIds);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(outer, std::uint64_t{kRaisers} * 5000);
  // Only first-generation blur handlers raise a focus.
  EXPECT_LE(inner, outer);
}

// The same race through the stand-in core: its threads raise callbacks while
// test threads create windows and web views, whose handlers get registered
// as each creating call returns.
using CoreCallbacksStress = test::StandinCoreTest;

TEST_F(CoreCallbacksStress, CoreThreadsRaiseWhileWindowsAreCreated) {
  ASSERT_TRUE(core->SetExitOnLastWindowClosed(false).ok());
  std::atomic<std::uint64_t> focuses{0};
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 4; ++i) {
    auto o = NewWindowOptions("w", Rect{});
    o.Callbacks.Focus = [&focuses](std::uint32_t) { ++focuses; };
    ids.push_back(scriptFreshId("createWindow"));
    ASSERT_TRUE(core->CreateWindow(o).ok());
  }
  startLoop();

  std::atomic<bool> creating{true};
  std::thread creator([&] {
    while (creating) {
      auto o = NewWindowOptions("more", Rect{});
      o.Callbacks.Focus = [&focuses](std::uint32_t) { ++focuses; };
      (void)core->CreateWindow(o);
    }
  });
  constexpr int kPerThread = 300;
  std::vector<std::thread> raisers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    raisers.emplace_back([&, t] {
      const char* modes[] = {"loop", "thread", "caller"};
      for (int i = 0; i < kPerThread; ++i) {
        auto reply = standin->raise("window-focus", {std::to_string(ids[(t + i) % ids.size()])},
                                    modes[i % 3]);
        if (!reply.ok) ++failures;
      }
    });
  }
  for (auto& t : raisers) t.join();
  creating = false;
  creator.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(focuses, 4u * kPerThread);
}

}  // namespace
}  // namespace electrobun
