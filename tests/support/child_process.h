// A child process for whole-process tests: started with a chosen command
// line and environment, its standard output and error collected through
// pipes, and placed in a job so that it and everything it starts (a launcher,
// a restarted application) can be killed together.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "electrobun/os.h"

namespace ov::test {

// An environment block, built from a map. Names compare without regard to
// case, as Windows does.
class Environment {
public:
    // This process's own environment.
    static Environment inherited();

    Environment& set(std::string_view name, std::string_view value);
    Environment& unset(std::string_view name);
    std::optional<std::string> get(std::string_view name) const;
    // The block for CreateProcessW (UTF-16, sorted, double NUL at the end).
    std::wstring block() const;

private:
    struct NoCaseLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };
    std::map<std::wstring, std::wstring, NoCaseLess> vars_;
};

struct ProcessResult {
    bool started = false;
    std::string startError;
    bool timedOut = false;  // the limit passed and the process tree was killed
    std::uint32_t exitCode = 0;
    std::string out, err;   // byte for byte, line breaks as the process wrote them
};

class ChildProcess {
public:
    // args excludes the program; each is quoted by the Windows rules.
    // creationFlags are added to those of every start.
    ChildProcess(const std::filesystem::path& exe, const std::vector<std::string>& args, const Environment& env,
                 const std::filesystem::path& workingDir = {}, std::uint32_t creationFlags = 0);
    ~ChildProcess();  // kills whatever is left of the tree
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    std::uint32_t pid() const;
    // Waits for the process to end; after `limit` kills the whole tree and
    // reports timedOut. Output is what the process wrote until it ended.
    ProcessResult wait(std::chrono::milliseconds limit);
    // Kills the process and everything it started.
    void killTree();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

using electrobun::os::narrow;
using electrobun::os::widen;

}  // namespace ov::test
