#pragma once

// One running instance per user, application identifier and channel: a later
// launch hands its arguments to the running instance over the socket file and
// ends; a start outside the framework's launcher restarts through it, carrying
// the arguments in OV_DESKTOP_ARGS.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "electrobun/error.h"
#include "electrobun/paths.h"
#include "stream.h"

namespace ov {

using launchArgs = std::vector<std::string>;
using launchHandler = std::function<void(const launchArgs&)>;

// The time limits of one hand-off.
struct handOffLimits {
  std::chrono::milliseconds connect{1000};
  std::chrono::milliseconds exchange{3000};  // the deadline of reading and writing, both sides
};

// The single-instance endpoint.
class instance {
 public:
  instance(std::string path, const streamTransport& streams, handOffLimits limits = {});
  ~instance();  // closes
  instance(instance&&) = default;
  instance(const instance&) = delete;
  instance& operator=(const instance&) = delete;

  const std::string& path() const { return path_; }

  // True when a running instance acknowledged the arguments.
  bool handOff(const launchArgs& args);
  // Listens on the socket file (replacing a file that is in the way) and
  // serves every later launch on a task of its own, calling the handler with
  // its arguments after acknowledging it.
  Status listen(launchHandler handler);
  // Stops listening and removes the socket file, when this process listened;
  // does nothing otherwise.
  void close();

 private:
  std::string path_;
  const streamTransport* streams_;
  handOffLimits limits_;
  std::unique_ptr<streamListener> ln_;
  std::thread acceptLoop_;
};

// The endpoint of this application and user, over AF_UNIX unless another
// transport is given. Touches no file.
instance instanceFor(const electrobun::AppInfo& app);
instance instanceFor(const electrobun::AppInfo& app, const streamTransport& streams);

// The socket file's path in `tempDir` for the identity and user part ("%s.%s.%s.sock"),
// or "ov-<first 8 bytes of the path's SHA-256 in hex>.sock" when that path
// is longer than 100 bytes.
std::string socketPath(std::string_view tempDir, std::string_view identifier, std::string_view channel,
                       std::string_view user);

// Serves one connection of a later launch: reads its message within
// `exchange`, acknowledges it, then calls the handler; on a message that
// cannot be read, returns without writing anything.
void serveLaunch(localStream& conn, const launchHandler& handler, std::chrono::milliseconds exchange);

// The process's arguments: the command line after the program name, then the
// ones carried in OV_DESKTOP_ARGS, which is removed when it is not empty.
launchArgs startArgs();
launchArgs startArgs(launchArgs commandLine);
// OV_DESKTOP_ARGS's value as a JSON array of strings (null: none); nullopt
// when it is anything else.
std::optional<launchArgs> carriedArgs(std::string_view json);

// Starts launcher.exe of the executable's folder with the arguments in
// OV_DESKTOP_ARGS, unless the launcher started this process. True when the
// launcher was started, so that this process must end.
bool relaunch(const electrobun::BundlePaths& bundle, const launchArgs& args);

}  // namespace ov
