#include "app.h"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "electrobun/core.h"
#include "electrobun/paths.h"
#include "instance.h"
#include "resources.h"

namespace ov {
namespace {

using electrobun::AppInfo;
using electrobun::BundlePaths;
using electrobun::Core;
using electrobun::Paths;

using Args = std::vector<std::string>;

// ---- Steps that the shell will take over. Until then the shell only keeps
// what it is handed.

class shell {
 public:
  shell(Core core, BundlePaths bundle, AppInfo app, Paths paths, std::string startPage)
      : core_(std::move(core)),
        bundle_(std::move(bundle)),
        app_(std::move(app)),
        paths_(std::move(paths)),
        startPage_(std::move(startPage)) {}
  void handleArgs(const Args&) {}
  void start(const Args&) {}

 private:
  Core core_;
  BundlePaths bundle_;
  AppInfo app_;
  Paths paths_;
  std::string startPage_;
};

Result<std::shared_ptr<shell>> newShell(Core core, BundlePaths bundle, AppInfo app, Paths paths,
                                        std::string startPage) {
  return std::make_shared<shell>(std::move(core), std::move(bundle), std::move(app),
                                 std::move(paths), std::move(startPage));
}

// ---- End of the stand-in steps.

// Closes the endpoint when run returns, whichever way.
class CloseOnReturn {
 public:
  explicit CloseOnReturn(instance& endpoint) : endpoint_(endpoint) {}
  ~CloseOnReturn() { endpoint_.close(); }
  CloseOnReturn(const CloseOnReturn&) = delete;
  CloseOnReturn& operator=(const CloseOnReturn&) = delete;

 private:
  instance& endpoint_;
};

}  // namespace

void writeDiagnostic(std::string_view text) {
  std::string line = "ostrel-vane: ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

Status run() { return run(unixStreams()); }

Status run(const streamTransport& endpointStreams) {
  auto bundle = electrobun::ResolveBundlePaths();
  if (!bundle) return std::move(bundle).error();

  auto app = electrobun::ResolveAppInfoFromBundle(*bundle);
  if (!app) return std::move(app).error();

  Args args = startArgs();

  instance endpoint = instanceFor(*app, endpointStreams);

  // A running instance takes the launch; neither road below loads the core.
  if (endpoint.handOff(args)) return {};
  if (relaunch(*bundle, args)) return {};

  auto core = electrobun::LoadCore();
  if (!core) return std::move(core).error();

  auto paths = electrobun::ResolvePaths(*app);
  if (!paths) return std::move(paths).error();

  std::string startPage = startURL(*bundle, *app);

  auto sh = newShell(*core, *bundle, *app, *paths, std::move(startPage));
  if (!sh) return std::move(sh).error();
  std::shared_ptr<shell> theShell = *sh;
  // The shell is never torn down: its windows, tray and notifier are left to
  // the end of the process, so the last reference is never dropped.
  static auto* const keptShell = new std::shared_ptr<shell>();
  *keptShell = theShell;

  // Only after the shell exists, so that every later launch reaches one.
  if (auto listening = endpoint.listen([theShell](const Args& later) { theShell->handleArgs(later); });
      !listening) {
    writeDiagnostic("not single-instance: " + listening.error().text);
  }
  CloseOnReturn closeEndpoint(endpoint);

  std::thread([theShell, args] { theShell->start(args); }).detach();

  // The process's first thread stays inside the core's loop until it stops.
  return core->RunMainThread(app->Identifier, app->Name, app->Channel);
}

}  // namespace ov
