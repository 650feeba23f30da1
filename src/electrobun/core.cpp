#include "electrobun/core.h"

#include <cstdlib>
#include <cstring>

#include "electrobun/loader.h"
#include "electrobun/os.h"
#include "electrobun/trampolines.h"

namespace electrobun {
namespace {

// pinMainThread: recorded during static initialisation, before main runs,
// which happens on the process's first thread. The start-up sequence calls
// LoadCore and RunMainThread straight from main and never hands them to
// another thread, so the core's event loop runs on this one.
const unsigned long pinnedMainThread = os::currentThreadId();

}  // namespace

bool onPinnedMainThread() { return os::currentThreadId() == pinnedMainThread; }

CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    std::free(p_);
    p_ = other.p_;
    other.p_ = nullptr;
  }
  return *this;
}

CString::~CString() { std::free(p_); }

ov::Result<CString> cString(std::string_view value, std::string_view label) {
  if (value.find('\0') != std::string_view::npos) {
    return ov::Error(std::string(label) + " contains an interior null byte");
  }
  char* copy = static_cast<char*>(std::malloc(value.size() + 1));
  if (copy == nullptr) std::abort();
  std::memcpy(copy, value.data(), value.size());
  copy[value.size()] = '\0';
  return CString(copy);
}

std::string cConstString(const char* s) { return s == nullptr ? std::string() : std::string(s); }

void* Core::symbol(std::string_view name) const {
  auto it = symbols_->find(name);
  return it == symbols_->end() ? nullptr : it->second;
}

std::string Core::LastError() const {
  return cConstString(eb_call_last_error(symbol("electrobun_core_last_error")));
}

ov::Status Core::ensureLastCallSucceeded() const {
  std::string text = LastError();
  if (!text.empty()) return ov::Error(std::move(text));
  return {};
}

ov::Status Core::RunMainThread(const std::string& identifier, const std::string& name,
                               const std::string& channel) const {
  auto cIdentifier = cString(identifier, "app identifier");
  if (!cIdentifier) return std::move(cIdentifier).error();
  auto cName = cString(name, "app name");
  if (!cName) return std::move(cName).error();
  auto cChannel = cString(channel, "app channel");
  if (!cChannel) return std::move(cChannel).error();
  // Blocks while the loop runs; the copies outlive it.
  int32_t result = eb_call_run_main_thread(symbol("electrobun_core_run_main_thread"),
                                           cIdentifier->get(), cName->get(), cChannel->get(), 0);
  if (result != 0) return ov::Error(LastError());
  return {};
}

ov::Status Core::StopEventLoop() const {
  eb_call_void(symbol("stopEventLoop"));
  return ensureLastCallSucceeded();
}

ov::Status Core::SetExitOnLastWindowClosed(bool value) const {
  eb_call_bool(symbol("setExitOnLastWindowClosed"), cbool(value));
  return ensureLastCallSucceeded();
}

ov::Result<Core> loadCoreFrom(const BundlePaths& bundle) {
  // Only the executable's folder: no search path, no second place.
  const std::string path = joinPath({bundle.ExeDir, "ElectrobunCore.dll"});
  void* lib = eb_dlopen(path.c_str());
  if (lib == nullptr) {
    // The loader's text first: building the message allocates, and nothing
    // may touch the thread's error code before it is read.
    std::string reason = cConstString(eb_dlerror());
    return ov::Error("failed to open " + path + ": " + reason);
  }

  // The library stays loaded on every road from here: nothing unloads it.
  auto symbols = std::make_shared<SymbolTable>();
  for (const char* name : kRequiredCoreFunctions) {
    void* address = eb_dlsym(lib, name);
    if (address == nullptr) return ov::Error(std::string("missing core symbol ") + name);
    symbols->emplace(name, address);
  }
  const Core core(lib, std::move(symbols));

  if (auto st = core.SetExitOnLastWindowClosed(ExitOnLastWindowClosedFromBuildConfig(bundle));
      !st) {
    return std::move(st).error();
  }
  // No handler: the default one, which only stops the event loop.
  if (auto st = core.SetQuitRequestedHandler({}); !st) return std::move(st).error();
  return core;
}

ov::Result<Core> LoadCore() {
  auto bundle = ResolveBundlePaths();
  if (!bundle) return std::move(bundle).error();
  return loadCoreFrom(*bundle);
}

}  // namespace electrobun
