// Times, in one run against the stand-in core library:
//   - one dispatch: a core callback through the exported entry point (registry
//     lookup under the shared lock, handler copy, text copy) into the handler,
//     against calling the same handler directly;
//   - one command through the call convention (text copy, symbol lookup, call,
//     last-error read), against calling the same stand-in function through a
//     plain function pointer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "electrobun/callback_shims.h"
#include "electrobun/core.h"
#include "electrobun/loader.h"

using namespace electrobun;
using Clock = std::chrono::steady_clock;

namespace {

// Build folders are Linux paths; under Wine the root is drive Z:.
std::string hostPath(std::string p) {
  std::replace(p.begin(), p.end(), '/', '\\');
  return p.size() > 1 && p[1] == ':' ? p : "Z:" + p;
}

using CommandFn = char* (*)(const char*);
using FreeFn = void (*)(char*);

struct Standin {
  CommandFn run;
  FreeFn release;
  void command(const char* line) { release(run(line)); }
};

// Best of several rounds of `iterations` calls, in nanoseconds per call. The
// stand-in journals every call, so its journal is emptied between rounds,
// outside the timed part.
template <class F>
double timePerCall(int iterations, Standin* standin, F&& f) {
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    if (standin) standin->command("journal_clear");
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) f(i);
    const std::chrono::duration<double, std::nano> took = Clock::now() - start;
    best = std::min(best, took.count() / iterations);
  }
  return best;
}

void row(const char* what, double ns) { std::printf("  %-58s %9.1f ns\n", what, ns); }

}  // namespace

int main() {
  auto loaded = loadCoreFrom(BundlePaths{hostPath(OV_STANDIN_CORE_DIR), hostPath("/nonexistent")});
  if (!loaded.ok()) {
    std::fprintf(stderr, "electrobun_bench: %s\n", loaded.error().text.c_str());
    return 1;
  }
  const Core core = *loaded;
  Standin standin{reinterpret_cast<CommandFn>(eb_dlsym(core.lib(), "standin_command")),
                  reinterpret_cast<FreeFn>(eb_dlsym(core.lib(), "standin_free"))};
  standin.command("reset");

  std::atomic<std::uint64_t> sink{0};
  constexpr std::uint32_t kWindow = 0x40000;
  constexpr std::uint32_t kView = 0x40001;
  WindowCallbacks windowHandlers;
  windowHandlers.Move = [&sink](std::uint32_t, double x, double) {
    sink.fetch_add(static_cast<std::uint64_t>(x), std::memory_order_relaxed);
  };
  registerWindowCallbacks(kWindow, windowHandlers);
  WebviewCallbacks webviewHandlers;
  webviewHandlers.HostBridge = [&sink](std::uint32_t, const std::string& m) {
    sink.fetch_add(m.size(), std::memory_order_relaxed);
  };
  registerWebviewCallbacks(kView, webviewHandlers);
  // Other records, so that lookups do not run in an empty table.
  for (std::uint32_t i = 1; i <= 64; ++i) registerWindowCallbacks(i, windowHandlers);

  const std::string message = R"({"ov":"t0k3n","id":17,"cmd":"get_desktop_prefs","args":{}})";
  constexpr int kDispatches = 2'000'000;
  std::printf("dispatch (core callback -> handler), %d calls a round:\n", kDispatches);
  const WindowMoveHandler directMove = windowHandlers.Move;
  row("handler called directly (std::function)",
      timePerCall(kDispatches, nullptr, [&](int) { directMove(kWindow, 1, 2); }));
  row("window move through shim and entry point",
      timePerCall(kDispatches, nullptr, [&](int) { eb_shim_window_move(kWindow, 1, 2); }));
  row("window move for an id without a record",
      timePerCall(kDispatches, nullptr, [&](int) { eb_shim_window_move(0x4FFFF, 1, 2); }));
  const WebviewPostMessageHandler directMessage = webviewHandlers.HostBridge;
  row("host-bridge handler called directly (59-byte text)",
      timePerCall(kDispatches, nullptr, [&](int) { directMessage(kView, message); }));
  row("host-bridge message through shim and entry point",
      timePerCall(kDispatches, nullptr,
                  [&](int) { eb_shim_webview_host_bridge(kView, message.c_str()); }));

  // Four threads dispatching at once share the registry's lock.
  {
    constexpr int kThreads = 4;
    constexpr int kEach = 1'000'000;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
      std::vector<std::thread> threads;
      const auto start = Clock::now();
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
          for (int i = 0; i < kEach; ++i) eb_shim_window_move(kWindow, 1, 2);
        });
      }
      for (auto& t : threads) t.join();
      const std::chrono::duration<double, std::nano> took = Clock::now() - start;
      best = std::min(best, took.count() / kEach);
    }
    row("window move, 4 threads at once (wall time per call each)", best);
  }

  constexpr int kCommands = 20'000;
  std::printf("command (binding -> stand-in core), %d calls a round:\n", kCommands);
  using SetTitleFn = void (*)(std::uint32_t, const char*);
  using LastErrorFn = const char* (*)();
  auto setTitle = reinterpret_cast<SetTitleFn>(eb_dlsym(core.lib(), "setWindowTitle"));
  auto lastError = reinterpret_cast<LastErrorFn>(eb_dlsym(core.lib(), "electrobun_core_last_error"));
  const std::string title = "Ostrel Vane";
  row("setWindowTitle through a plain function pointer",
      timePerCall(kCommands, &standin, [&](int) { setTitle(7, title.c_str()); }));
  row("electrobun_core_last_error through a plain function pointer",
      timePerCall(kCommands, &standin, [&](int) { (void)lastError(); }));
  row("Core.SetWindowTitle (copy, lookup, call, last-error read)",
      timePerCall(kCommands, &standin, [&](int) { (void)core.SetWindowTitle(7, title); }));
  row("Core.IsWindowVisible (lookup, call; no last-error read)",
      timePerCall(kCommands, &standin, [&](int) { (void)core.IsWindowVisible(7); }));

  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink.load()));
  return 0;
}
