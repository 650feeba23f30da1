#include "instance.h"

#include <cstdio>
#include <utility>

#include "electrobun/os.h"
#include "instance_digest.h"
#include "instance_windows.h"
#include "json/json.h"
#include "tasks.h"
#include "winnotify/notifier.h"

namespace ov {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kCarriedArgs = "OV_DESKTOP_ARGS";

// The message of one hand-off; no arguments travel as null.
struct handoff {
  std::optional<launchArgs> Args;
};
const json::Fields<handoff> kHandoffFields{{"args", &handoff::Args}};

// The arguments as JSON: an array of strings, or null when there are none.
std::string encodeArgs(const launchArgs& args) {
  std::optional<launchArgs> list;
  if (!args.empty()) list = args;
  return json::encode(list).text;
}

}  // namespace

std::string socketPath(std::string_view tempDir, std::string_view identifier, std::string_view channel,
                       std::string_view user) {
  std::string folder(tempDir);
  folder += '\\';
  std::string path = folder;
  path.append(identifier).append(".").append(channel).append(".").append(user).append(".sock");
  if (path.size() <= 100) return path;

  // AF_UNIX paths are short; a long one is replaced by a name of fixed size.
  auto digest = sha256(path);
  std::string name = "ov-";
  for (int i = 0; i < 8; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    name += hex;
  }
  return folder + name + ".sock";
}

instance::instance(std::string path, const streamTransport& streams, handOffLimits limits)
    : path_(std::move(path)), streams_(&streams), limits_(limits) {}

instance::~instance() { close(); }

bool instance::handOff(const launchArgs& args) {
  auto conn = streams_->connect(path_, limits_.connect);
  if (!conn) return false;
  // The running instance brings its window to the front on our behalf.
  winnotify::AllowForeground();
  localStream& stream = **conn;
  stream.setDeadline(Clock::now() + limits_.exchange);

  handoff message;
  if (!args.empty()) message.Args = args;
  json::Encoded line = json::encode(message, kHandoffFields);
  if (line.error) return false;
  line.text += '\n';
  if (!stream.write(line.text)) return false;
  char ack;
  auto got = stream.read(&ack, 1);
  return got && *got == 1;
}

void serveLaunch(localStream& conn, const launchHandler& handler, std::chrono::milliseconds exchange) {
  conn.setDeadline(Clock::now() + exchange);
  json::Document doc;
  auto failed = json::readValue(
      [&conn](char* buffer, std::size_t size) -> std::ptrdiff_t {
        auto got = conn.read(buffer, size);
        return got ? static_cast<std::ptrdiff_t>(*got) : -1;
      },
      doc);
  if (failed) return;
  handoff message;
  if (json::decode(doc.root(), message, kHandoffFields)) return;
  // Acknowledged before acting: the newcomer ends without waiting for it.
  (void)conn.write("k");
  handler(message.Args.value_or(launchArgs{}));
}

Status instance::listen(launchHandler handler) {
  auto ln = streams_->listen(path_);
  if (!ln) {
    // A file in the way is a stale one, or that of an instance that did not
    // answer our hand-off: this process takes the path over.
    instanceOS::removeFile(path_);
    ln = streams_->listen(path_);
    if (!ln) return std::move(ln).error();
  }
  ln_ = std::move(*ln);
  streamListener* listener = ln_.get();
  const std::chrono::milliseconds exchange = limits_.exchange;
  auto shared = std::make_shared<const launchHandler>(std::move(handler));
  acceptLoop_ = std::thread([listener, shared, exchange] {
    for (;;) {
      auto conn = listener->accept();
      if (!conn) return;
      std::shared_ptr<localStream> stream = std::move(*conn);
      // A connection that no task can take is dropped (closed unanswered).
      (void)startTask([stream, shared, exchange] { serveLaunch(*stream, *shared, exchange); });
    }
  });
  return {};
}

void instance::close() {
  if (!ln_) return;
  ln_->close();
  if (acceptLoop_.joinable()) acceptLoop_.join();
  ln_.reset();
  instanceOS::removeFile(path_);
}

instance instanceFor(const electrobun::AppInfo& app) { return instanceFor(app, unixStreams()); }

instance instanceFor(const electrobun::AppInfo& app, const streamTransport& streams) {
  std::string user = instanceOS::userSID();
  if (user.empty()) user = "user";
  return instance(socketPath(instanceOS::tempFolder(), app.Identifier, app.Channel, user), streams);
}

std::optional<launchArgs> carriedArgs(std::string_view text) {
  json::Document doc;
  if (doc.parseView(text)) return std::nullopt;
  std::optional<launchArgs> list;
  if (json::decode(doc.root(), list)) return std::nullopt;
  return list.value_or(launchArgs{});
}

launchArgs startArgs() { return startArgs(instanceOS::commandLineArgs()); }

launchArgs startArgs(launchArgs commandLine) {
  std::string carried = electrobun::os::getEnv(kCarriedArgs);
  if (carried.empty()) return commandLine;
  if (auto extra = carriedArgs(carried)) commandLine.insert(commandLine.end(), extra->begin(), extra->end());
  instanceOS::unsetEnv(kCarriedArgs);
  return commandLine;
}

bool relaunch(const electrobun::BundlePaths& bundle, const launchArgs& args) {
  if (!electrobun::os::getEnv("ELECTROBUN_LAUNCHER_PID").empty()) return false;
  std::string launcher = bundle.ExeDir;
  if (!launcher.empty() && launcher.back() != '\\' && launcher.back() != '/') launcher += '\\';
  launcher += "launcher.exe";
  if (!instanceOS::exists(launcher)) return false;
  return instanceOS::startLauncher(launcher, encodeArgs(args), !electrobun::os::getEnv("APPIMAGE").empty());
}

}  // namespace ov
