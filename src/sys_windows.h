#pragma once

// Windows system facilities of the shell: child processes started with the
// attributes their role needs, the program search path and the standard
// command-line quoting. The owned kernel handles (electrobun/unique_handle.h)
// and the run-time binding of system procedures (electrobun/system_library.h)
// come with it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "electrobun/error.h"
#include "electrobun/os.h"
#include "electrobun/system_library.h"
#include "electrobun/unique_handle.h"

namespace sys {

using electrobun::os::narrow;
using electrobun::os::widen;

// How a child process is started. Its standard streams are always the null
// device.
struct procAttrs {
  std::uint32_t creationFlags = 0;
  bool hideWindow = false;
};

// The registry tool: window hidden and no console window (CREATE_NO_WINDOW).
procAttrs quiet();
// The launcher: a new process group, detached from our console
// (CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS).
procAttrs detached();

// One argument quoted by the standard Windows rules, so that the child's
// command-line parser gives it back unchanged.
std::string quoteArg(std::string_view arg);
// The whole command line: every element quoted and joined by single spaces.
std::string commandLine(const std::vector<std::string>& argv);

// The full path of a program found in one of the absolute directories of
// PATH; never in the current folder. Empty when it is not found.
std::string findOnPath(std::string_view name);

// A started child process.
class child {
 public:
  explicit child(uniqueHandle process) : process_(std::move(process)) {}
  // Waits without a time limit and returns the exit code; a wait or an exit
  // code that cannot be had is an error, never a made-up status.
  ov::Result<std::uint32_t> wait();

 private:
  uniqueHandle process_;
};

// Starts the program (a full path) with the arguments that follow it. The
// child inherits nothing but its null-device standard streams: when that list
// of handles cannot be built, the child is not started (an error) rather than
// handed every inheritable handle of the process.
ov::Result<child> spawn(const std::string& program, const std::vector<std::string>& args,
                        procAttrs attrs);

}  // namespace sys
