#pragma once

// Windows system facilities of the shell: owned kernel handles, procedures of
// system libraries bound by name on first use, and child processes started
// with the attributes their role needs. <windows.h> stays out of this header.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "electrobun/error.h"
#include "electrobun/os.h"

namespace sys {

// Owns a kernel handle (process, thread, file) and closes it exactly once.
class uniqueHandle {
 public:
  uniqueHandle() = default;
  explicit uniqueHandle(void* h) : h_(h) {}
  uniqueHandle(uniqueHandle&& o) noexcept : h_(o.release()) {}
  uniqueHandle& operator=(uniqueHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  uniqueHandle(const uniqueHandle&) = delete;
  uniqueHandle& operator=(const uniqueHandle&) = delete;
  ~uniqueHandle() { reset(); }

  void* get() const { return h_; }
  // Null and INVALID_HANDLE_VALUE both mean "no handle".
  bool valid() const { return h_ != nullptr && h_ != reinterpret_cast<void*>(-1); }
  explicit operator bool() const { return valid(); }
  void* release() {
    void* h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(void* h = nullptr);

 private:
  void* h_ = nullptr;
};

// A system library, loaded on first use and kept for the life of the process.
class library {
 public:
  constexpr explicit library(const char* name) : name_(name) {}
  library(const library&) = delete;
  library& operator=(const library&) = delete;
  // Null when the library cannot be loaded.
  void* module();

 private:
  const char* name_;
  std::once_flag once_;
  void* module_ = nullptr;
};

extern constinit library advapi32;
extern constinit library shell32;
extern constinit library user32;

// Looks a procedure up in a loaded module by name; null when it is missing.
void* lookupProc(void* module, const char* name);

// One procedure of a system library, typed once where it is declared
// (sys::proc<decltype(::RegOpenKeyExW)>) and looked up once, on first use.
template <class Fn>
class proc {
 public:
  constexpr proc(library& lib, const char* name) : lib_(lib), name_(name) {}
  proc(const proc&) = delete;
  proc& operator=(const proc&) = delete;
  // Null when the library or the procedure is missing.
  Fn* get() {
    std::call_once(once_, [this] {
      if (void* m = lib_.module()) fn_ = reinterpret_cast<Fn*>(lookupProc(m, name_));
    });
    return fn_;
  }

 private:
  library& lib_;
  const char* name_;
  std::once_flag once_;
  Fn* fn_ = nullptr;
};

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
