// Whole-process runs of ostrel-vane.exe from a temporary bundle, with the
// stand-in core's control channel, journal file and launcher log wired to the
// test. By default the process gets user folders of its own (USERPROFILE,
// APPDATA, LOCALAPPDATA, TEMP, TMP inside the bundle's scratch folder), so runs
// at the same time do not share preferences or single-instance sockets.
// Unless asked otherwise, the registry tool it finds first on its PATH is the
// tests' own, which records its runs and writes nothing: the runs leave the
// shared registry alone, and a start costs eight light process starts instead
// of the system tool's sixteen (each of its runs brings a console host of its
// own), which under a loaded machine took most of the start.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bundle.h"
#include "child_process.h"
#include "control_server.h"
#include "standin_client.h"

namespace ov::test {

// How the process is started. Since a start outside the launcher restarts
// through bin/launcher.exe, every run says which road it means.
enum class Road {
    // As the launcher starts it: ELECTROBUN_LAUNCHER_PID is set, so the
    // process does not restart and becomes the instance itself.
    Direct,
    // As the user starts it: ELECTROBUN_LAUNCHER_PID is removed, so the
    // process restarts through the bundle's launcher when it has one.
    Launcher,
};

struct AppOptions {
    BundleOptions bundle;
    Road road = Road::Direct;
    std::vector<std::string> args;
    // Changes to the inherited environment: a value sets, nullopt removes.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    bool ownUserFolders = true;
    // The system's registry tool instead of the tests' recording one: the
    // process then writes the registry that every test shares.
    bool systemRegistryTool = false;
    // A console of its own, without a window, as a start from a command
    // prompt has one; otherwise it has none under Wine, which starts the
    // tests without a console.
    bool console = false;
};

class AppProcess {
public:
    // Lays out the bundle and starts bin/ostrel-vane.exe in it.
    explicit AppProcess(const AppOptions& options = {});

    Bundle& bundle() { return bundle_; }
    // The process's temporary folder, where its socket file lies, when it has
    // user folders of its own.
    std::filesystem::path tempDir() const;
    ChildProcess& process() { return *process_; }
    // The stand-in core as loaded by this process, once it has connected; null
    // when it did not connect within `limit`.
    Standin* core(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The stand-in loaded by another process of this run (one the launcher
    // started, a second instance), by process id (0: any).
    std::unique_ptr<Standin> otherCore(std::uint32_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30));
    ProcessResult wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

    // The journal file and launcher log of this run, as written so far.
    std::vector<JournalCall> journalFile() const;
    std::string launcherLog() const;
    // The argument lists of the registry tool's runs so far, in order.
    std::vector<std::vector<std::string>> registryRuns() const;

private:
    Bundle bundle_;
    ControlServer server_;
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<Standin> core_;
};

// Options of a later launch by the same user as `first`: its temporary
// folder, where the socket file lies, is the first one's.
AppOptions laterLaunch(const AppProcess& first, std::vector<std::string> args, Road road = Road::Direct);

// The socket files in a folder.
std::vector<std::filesystem::path> socketFiles(const std::filesystem::path& dir);

// Starts the application and waits for it to end.
ProcessResult runApp(const AppOptions& options = {}, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace ov::test
