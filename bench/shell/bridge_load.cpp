// 100,000 page messages into a running shell, by the host-bridge callback and
// by the core's page-message queue, one in ten forged. Every good request
// must be answered exactly once and no forged one at all. Prints the
// throughput and the host-side cost of each step of one request.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge.h"
#include "electrobun/callback_entry_points.h"
#include "electrobun/core.h"
#include "resources.h"
#include "shell.h"
#include "tasks.h"
#include "standin_client.h"
#include "temp_dir.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int kMessages = 100000;

double nsPer(clock_type::duration d, int n) {
  return std::chrono::duration<double, std::nano>(d).count() / n;
}

template <class F>
double timeEach(int n, F&& f) {
  auto start = clock_type::now();
  for (int i = 0; i < n; ++i) f(i);
  return nsPer(clock_type::now() - start, n);
}

}  // namespace

int main() {
  ov::test::TempDir dir("ov-bridge-load");
  std::filesystem::create_directories(dir.path() / "Resources" / "views" / "preload");
  ov::test::writeFile(dir.path() / "Resources" / "views" / "preload" / "index.js", "x('__OV_DESKTOP_CONFIG__')");
  electrobun::BundlePaths bundle{ov::test::builtCoreDir().string(), (dir.path() / "Resources").string()};
  auto core = electrobun::loadCoreFrom(bundle);
  if (!core) {
    std::fprintf(stderr, "cannot load the stand-in core: %s\n", core.error().text.c_str());
    return 1;
  }
  // The same module that the core binding loaded, so both see one model.
  auto bound = ov::test::Standin::inProcess(ov::test::builtCoreDir() / "ElectrobunCore.dll");
  if (!bound) {
    std::fprintf(stderr, "cannot bind the stand-in's control\n");
    return 1;
  }
  ov::test::Standin& standin = *bound;
  standin.reset();

  electrobun::Paths paths;
  paths.UserData = (dir.path() / "user").string();
  auto made = ov::newShell(*core, bundle, {"com.ostrelvane.load", "Ostrel Vane", "stable"}, paths,
                           "https://app.example/");
  if (!made) {
    std::fprintf(stderr, "no shell: %s\n", made.error().text.c_str());
    return 1;
  }
  std::shared_ptr<ov::shell> sh = *made;
  sh->showMain();
  auto w = sh->mainWindow();
  const std::string view = std::to_string(w->view);
  std::thread([sh] { sh->drainHostMessages(); }).detach();

  // The forged kinds, in turn: no token, another token, the token in upper
  // case, a text id, a fractional id, broken JSON, deep nesting, and a web
  // view without a window.
  std::string upper = sh->token;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  auto good = [&](int id) {
    return R"({"ov":")" + sh->token + R"(","id":)" + std::to_string(id) + R"(,"cmd":"notification_permission"})";
  };
  auto forged = [&](int i, std::string& toView) -> std::string {
    toView = view;
    const std::string id = std::to_string(i);
    switch ((i / 10) % 8) {
      case 0: return R"({"id":)" + id + R"(,"cmd":"notification_permission"})";
      case 1: return R"({"ov":"0000","id":)" + id + R"(,"cmd":"notification_permission"})";
      case 2: return R"({"ov":")" + upper + R"(","id":)" + id + R"(,"cmd":"notification_permission"})";
      case 3: return R"({"ov":")" + sh->token + R"(","id":")" + id + R"(","cmd":"notification_permission"})";
      case 4: return R"({"ov":")" + sh->token + R"(","id":)" + id + R"(.5,"cmd":"notification_permission"})";
      case 5: return R"({"ov":")" + sh->token + R"(","id":)" + id;
      case 6: return R"({"ov":")" + sh->token + R"(","id":)" + id + R"(,"args":)" + std::string(10001, '[') +
                     std::string(10001, ']') + "}";
      default: toView = std::to_string(w->view + 100000); return good(i);
    }
  };

  // One sender, as the core is: each message by its road, and every seventh
  // good one by both roads right after each other. The queue's poller is
  // kept within a few hundred messages of the sender, as a real page's
  // queue would be: the record of run ids is bounded and assumes that.
  auto start = clock_type::now();
  int goodCount = 0, both = 0, queued = 0;
  const double handedOut0 = standin.strings().number("handed_out");
  clock_type::duration inBridge{}, inQueue{}, inPacing{};
  for (int i = 0; i < kMessages; ++i) {
    std::string toView = view;
    std::string m = i % 10 == 9 ? forged(i, toView) : (++goodCount, good(i));
    const auto v = static_cast<std::uint32_t>(std::stoul(toView));
    const bool byQueue = i % 2 == 0, byBoth = i % 10 != 9 && i % 7 == 0;
    auto t0 = clock_type::now();
    if (!byQueue || byBoth) electrobunWebviewHostBridgeHandler(v, m.c_str());
    auto t1 = clock_type::now();
    if (byQueue || byBoth) {
      standin.queueHostMessage(v, m);
      ++queued;
    }
    auto t2 = clock_type::now();
    inBridge += t1 - t0;
    inQueue += t2 - t1;
    both += byBoth;
    // A page keeps a bounded number of requests in flight, and the record of
    // run ids assumes as much (it keeps the last 256, so a copy that comes by
    // the other road further behind than that would run again): the sender
    // waits while more than 200 good requests are unanswered or more than 100
    // messages wait in the queue.
    if (i % 25 == 24) {
      auto p0 = clock_type::now();
      if (goodCount > 200) {
        standin.waitForCall("evaluateJavaScriptWithNoCompletion", goodCount - 200, std::chrono::minutes(1));
      }
      while (standin.strings().number("handed_out") + 100 < handedOut0 + queued) std::this_thread::yield();
      inPacing += clock_type::now() - p0;
    }
  }
  double sendSeconds = std::chrono::duration<double>(clock_type::now() - start).count();
  std::printf("sender: bridge road %.2f s, queue road %.2f s, waiting for replies and the queue %.2f s\n",
              std::chrono::duration<double>(inBridge).count(), std::chrono::duration<double>(inQueue).count(),
              std::chrono::duration<double>(inPacing).count());
  bool all = standin.waitForCall("evaluateJavaScriptWithNoCompletion", goodCount, std::chrono::minutes(5));
  double seconds = std::chrono::duration<double>(clock_type::now() - start).count();

  // Each good id answered exactly once, nothing else answered.
  std::map<std::int64_t, int> answered;
  int strays = 0;
  for (const auto& c : standin.calls("evaluateJavaScriptWithNoCompletion")) {
    std::string s = c.text(1);
    auto at = s.find(R"("id":)");
    auto ok = s.find(R"(,"ok":true,"result":"granted"})");
    if (at == std::string::npos || ok == std::string::npos) {
      ++strays;
      continue;
    }
    answered[std::stoll(s.substr(at + 5))]++;
  }
  int missing = 0, twice = 0, forgedAnswered = 0;
  for (int i = 0; i < kMessages; ++i) {
    int n = answered.count(i) ? answered[i] : 0;
    if (i % 10 == 9) forgedAnswered += n > 0;
    else if (n == 0) ++missing;
    else if (n > 1) ++twice;
  }
  std::printf("messages: %d (%d good, %d by both roads), all answered in time: %s\n", kMessages, goodCount, both,
              all ? "yes" : "no");
  std::printf("good unanswered: %d, answered twice: %d, forged answered: %d, other deliveries: %d\n", missing,
              twice, forgedAnswered, strays);
  std::printf("end to end: %.2f s (sent in %.2f s), %.0f good requests/s, %zu pool workers\n", seconds,
              sendSeconds, goodCount / seconds, ov::tasks().workers());

  // Host-side cost of one request, step by step.
  constexpr int kRounds = 100000;
  const std::string message = good(1);
  double decode = timeEach(kRounds, [&](int) { (void)ov::decodeRequest(message); });
  ov::appWindow probe(false, "https://app.example/page", true);
  double checks = timeEach(kRounds, [&](int i) {
    (void)(sh->token == sh->token);
    (void)(ov::originOf(probe.currentURL()) == sh->origin);
    (void)probe.firstDelivery(i);
  });
  double command = timeEach(kRounds, [&](int) { (void)sh->command(w, "notification_permission", {}); });
  double encode = timeEach(kRounds, [&](int i) {
    json::Value reply = json::Value::object({{"id", i}, {"ok", true}, {"result", "granted"}});
    (void)ov::deliveryScript(json::encode(reply).text);
  });
  standin.reset();  // the script calls below go to an empty journal
  const std::string script = ov::deliveryScript(R"({"id":1,"ok":true,"result":"granted"})");
  double call = timeEach(kRounds, [&](int) { (void)core->EvaluateJavaScriptWithNoCompletion(w->view, script); });
  std::printf("per request, host side: decode %.0f ns, checks %.0f ns, command %.0f ns, reply encoding %.0f ns, "
              "script call %.0f ns (stand-in core, journal included)\n",
              decode, checks, command, encode, call);
  std::fflush(stdout);
  return (all && missing == 0 && twice == 0 && forgedAnswered == 0 && strays == 0) ? 0 : 1;
}
