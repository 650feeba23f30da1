#include "app.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "electrobun/core.h"
#include "electrobun/paths.h"
#include "instance.h"
#include "resources.h"
#include "shell.h"
#include "tasks.h"

namespace ov {
namespace {

using electrobun::AppInfo;
using electrobun::BundlePaths;
using electrobun::Core;
using electrobun::Paths;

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

  if (auto started = startTask([theShell, args] { theShell->start(args); }); !started) {
    return std::move(started).error();
  }

  // The process's first thread stays inside the core's loop until it stops.
  return core->RunMainThread(app->Identifier, app->Name, app->Channel);
}

}  // namespace ov
