#pragma once

// Procedures of Windows system libraries bound at run time: the one loader of
// the shell's and the popups' Windows files. A procedure is typed once, where
// it is declared, from the SDK's own declaration:
//
//   constinit sys::proc<decltype(::RegOpenKeyExW)> regOpenKeyExW{sys::advapi32, "RegOpenKeyExW"};
//   if (auto* open = regOpenKeyExW.get()) open(...);  // null when it is missing
//   regOpenKeyExW(...);  // or a call: a missing procedure fails as a Win32 call fails
//
// Only Windows files include this header.

#include <windows.h>

#include <mutex>
#include <type_traits>
#include <utility>

namespace sys {

// An owned module handle; FreeLibrary when its owner lets it go.
class uniqueModule {
 public:
  constexpr uniqueModule() = default;
  explicit uniqueModule(HMODULE h) : h_(h) {}
  uniqueModule(uniqueModule&& o) noexcept : h_(o.release()) {}
  uniqueModule& operator=(uniqueModule&& o) noexcept {
    if (this != &o) {
      uniqueModule old(h_);
      h_ = o.release();
    }
    return *this;
  }
  uniqueModule(const uniqueModule&) = delete;
  uniqueModule& operator=(const uniqueModule&) = delete;
  ~uniqueModule() {
    if (h_) FreeLibrary(h_);
  }

  HMODULE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  HMODULE release() { return std::exchange(h_, nullptr); }

 private:
  HMODULE h_ = nullptr;
};

// A library of the system folder, and only from there: never from the
// executable's folder, the current folder or PATH, where a planted DLL of the
// same name would be picked up. Empty when it cannot be loaded.
inline uniqueModule loadSystemLibrary(const char* name) {
  return uniqueModule(LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// A system library, loaded on first use and kept for the rest of the process
// (a detached thread may still call into it while the process exits).
class library {
 public:
  constexpr explicit library(const char* name) : name_(name) {}
  library(const library&) = delete;
  library& operator=(const library&) = delete;
  // Null when the library cannot be loaded.
  HMODULE module() {
    std::call_once(once_, [this] { module_ = loadSystemLibrary(name_).release(); });
    return module_;
  }

 private:
  const char* name_;
  std::once_flag once_;
  HMODULE module_ = nullptr;  // never freed
};

inline constinit library advapi32{"advapi32.dll"};
inline constinit library kernel32{"kernel32.dll"};
inline constinit library shell32{"shell32.dll"};
inline constinit library user32{"user32.dll"};

// One procedure of a system library, looked up once, on first use.
template <class Fn>
class proc {
 public:
  constexpr proc(library& lib, const char* name) : lib_(lib), name_(name) {}
  proc(const proc&) = delete;
  proc& operator=(const proc&) = delete;

  // Null when the library or the procedure is missing.
  Fn* get() {
    std::call_once(once_, [this] {
      if (HMODULE m = lib_.module()) {
        // Through void(*)(), the generic function pointer type.
        fn_ = reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(GetProcAddress(m, name_)));
      }
    });
    return fn_;
  }

  // Calls the procedure. A missing one returns a zero result with
  // ERROR_PROC_NOT_FOUND as the last error, as a failed Win32 call would.
  template <class... Args>
  std::invoke_result_t<Fn*, Args...> operator()(Args&&... args) {
    using Result = std::invoke_result_t<Fn*, Args...>;
    Fn* fn = get();
    if (fn == nullptr) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      if constexpr (std::is_void_v<Result>) {
        return;
      } else {
        return Result{};
      }
    }
    return fn(std::forward<Args>(args)...);
  }

 private:
  library& lib_;
  const char* name_;
  std::once_flag once_;
  Fn* fn_ = nullptr;
};

}  // namespace sys
