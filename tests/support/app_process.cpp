#include "app_process.h"

#include <windows.h>
#include <shellapi.h>

#include <sstream>

#include "host_paths.h"

namespace ov::test {

namespace {

std::filesystem::path userHome(const Bundle& bundle) { return bundle.scratch() / "user"; }

// Points the profile, roaming and local app data and both temp variables at folders under home,
// creating each folder first so the child finds it present.
void giveOwnUserFolders(Environment& env, const std::filesystem::path& home) {
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"USERPROFILE", home},
        {"APPDATA", home / "AppData" / "Roaming"},
        {"LOCALAPPDATA", home / "AppData" / "Local"},
        {"TEMP", home / "AppData" / "Local" / "Temp"},
        {"TMP", home / "AppData" / "Local" / "Temp"},
    };
    for (const auto& [name, path] : folders) {
        std::filesystem::create_directories(path);
        env.set(name, narrow(path.wstring()));
    }
}

}  // namespace

AppProcess::AppProcess(const AppOptions& options) : bundle_(options.bundle) {
    Environment env = Environment::inherited();
    if (options.ownUserFolders) giveOwnUserFolders(env, userHome(bundle_));
    // The Direct road sets the pid of this test process; any other road removes the variable, so a
    // value inherited from the test's own environment does not pass through.
    if (options.road == Road::Direct) env.set("ELECTROBUN_LAUNCHER_PID", std::to_string(GetCurrentProcessId()));
    else env.unset("ELECTROBUN_LAUNCHER_PID");
    env.set("OV_STANDIN_CONTROL", server_.endpoint());
    env.set("OV_STANDIN_JOURNAL", narrow((bundle_.scratch() / "journal.txt").wstring()));
    env.set("OV_STANDIN_LAUNCHER_LOG", narrow((bundle_.scratch() / "launcher.log").wstring()));
    if (!options.systemRegistryTool) {
        // The recording tool's folder goes first on PATH, so a search by program name finds it
        // before any later entry; its runs are logged to reg.log.
        env.set("PATH", narrow(hostPath(OV_TEST_RECORDING_REG_DIR).wstring()) + ";" + env.get("PATH").value_or(""));
        env.set("OV_TEST_REG_LOG", narrow((bundle_.scratch() / "reg.log").wstring()));
    }
    // Caller overrides apply last, so they win over everything set above; an empty optional
    // removes the variable.
    for (const auto& [name, value] : options.env) {
        if (value) env.set(name, *value);
        else env.unset(name);
    }
    process_ = std::make_unique<ChildProcess>(bundle_.exe(), options.args, env, bundle_.scratch(),
                                              options.console ? CREATE_NO_WINDOW : 0);
}

std::filesystem::path AppProcess::tempDir() const {
    return userHome(bundle_) / "AppData" / "Local" / "Temp";
}

Standin* AppProcess::core(std::chrono::milliseconds limit) {
    // Once the child has started, a call waits up to limit for that pid to connect and caches the
    // result; if accept returns null nothing is cached, so the next call tries again.
    if (!core_ && process_->started()) core_ = server_.accept(process_->pid(), limit);
    return core_.get();
}

// A core in another process connects to the same server; the caller owns the result, and it is not
// cached in core_.
std::unique_ptr<Standin> AppProcess::otherCore(std::uint32_t pid, std::chrono::milliseconds limit) {
    return server_.accept(pid, limit);
}

ProcessResult AppProcess::wait(std::chrono::milliseconds limit) { return process_->wait(limit); }

std::vector<JournalCall> AppProcess::journalFile() const {
    return parseJournal(readFile(bundle_.scratch() / "journal.txt"));
}

std::string AppProcess::launcherLog() const { return readFile(bundle_.scratch() / "launcher.log"); }

// Each reg.log line is split by Windows command-line rules and argv[0] is dropped, so a run holds
// only its arguments; a line that cannot be split is skipped.
std::vector<std::vector<std::string>> AppProcess::registryRuns() const {
    std::vector<std::vector<std::string>> runs;
    std::istringstream lines(readFile(bundle_.scratch() / "reg.log"));
    for (std::string line; std::getline(lines, line);) {
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(widen(line).c_str(), &argc);
        if (!argv) continue;
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
        LocalFree(argv);
        runs.push_back(std::move(args));
    }
    return runs;
}

// A later launch gets the first launch's temp folder, in native separator form, as both TEMP and
// TMP, together with the given arguments and road.
AppOptions laterLaunch(const AppProcess& first, std::vector<std::string> args, Road road) {
    AppOptions options;
    options.args = std::move(args);
    options.road = road;
    const std::string temp = std::filesystem::path(first.tempDir()).make_preferred().string();
    options.env = {{"TEMP", temp}, {"TMP", temp}};
    return options;
}

// Lists .sock files directly in dir; a missing or unreadable folder gives an empty list, since the
// error_code overload reports the failure instead of throwing.
std::vector<std::filesystem::path> socketFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".sock") found.push_back(entry.path());
    return found;
}

// Runs the app to completion within limit; the AppProcess is destroyed only after the wait has
// returned.
ProcessResult runApp(const AppOptions& options, std::chrono::milliseconds limit) {
    AppProcess app(options);
    return app.wait(limit);
}

}  // namespace ov::test
