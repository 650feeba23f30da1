// The Windows side of the notification popups: procedures bound at run time
// by library and name, and owners for the OS handles the popups keep.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <mutex>
#include <type_traits>
#include <string>
#include <utility>

#include "electrobun/error.h"

namespace winnotify::win32 {

// The published records, at their documented sizes.
static_assert(sizeof(WNDCLASSEXW) == 80);
static_assert(sizeof(NOTIFYICONDATAW) == 976, "the full record, with hBalloonIcon");

// A system library, loaded on the first use of one of its procedures.
class Library {
public:
    explicit constexpr Library(const wchar_t* name) : name_(name) {}
    FARPROC find(const char* procedure);

private:
    const wchar_t* name_;
    std::once_flag once_;
    HMODULE module_ = nullptr;
};

Library& user32();
Library& shell32();
Library& kernel32();

// A procedure looked up once, typed by the SDK's own declaration. When it
// cannot be found, a call returns a zero result with ERROR_PROC_NOT_FOUND as
// the last error, as a failed Win32 call would.
template <class Signature>
class Proc;

template <class R, class... Args>
class Proc<R WINAPI(Args...)> {
public:
    using Fn = R(WINAPI*)(Args...);

    Proc(Library& (*library)(), const char* name) : library_(library), name_(name) {}

    R operator()(Args... args) {
        std::call_once(once_, [this] {
            // Through void(*)(), the generic function pointer type.
            fn_ = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(library_().find(name_)));
        });
        if (fn_ == nullptr) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        return fn_(std::forward<Args>(args)...);
    }

private:
    Library& (*library_)();
    const char* name_;
    std::once_flag once_;
    Fn fn_ = nullptr;
};

// The procedures the popups call; each bound once for the whole process.
struct Procs {
    Proc<decltype(::RegisterClassExW)> RegisterClassExW{user32, "RegisterClassExW"};
    Proc<decltype(::UnregisterClassW)> UnregisterClassW{user32, "UnregisterClassW"};
    Proc<decltype(::CreateWindowExW)> CreateWindowExW{user32, "CreateWindowExW"};
    Proc<decltype(::DestroyWindow)> DestroyWindow{user32, "DestroyWindow"};
    Proc<decltype(::DefWindowProcW)> DefWindowProcW{user32, "DefWindowProcW"};
    Proc<decltype(::GetMessageW)> GetMessageW{user32, "GetMessageW"};
    Proc<decltype(::TranslateMessage)> TranslateMessage{user32, "TranslateMessage"};
    Proc<decltype(::DispatchMessageW)> DispatchMessageW{user32, "DispatchMessageW"};
    Proc<decltype(::PostMessageW)> PostMessageW{user32, "PostMessageW"};
    Proc<decltype(::SetTimer)> SetTimer{user32, "SetTimer"};
    Proc<decltype(::KillTimer)> KillTimer{user32, "KillTimer"};
    Proc<decltype(::LoadIconW)> LoadIconW{user32, "LoadIconW"};
    Proc<decltype(::LoadImageW)> LoadImageW{user32, "LoadImageW"};
    Proc<decltype(::DestroyIcon)> DestroyIcon{user32, "DestroyIcon"};
    Proc<decltype(::AllowSetForegroundWindow)> AllowSetForegroundWindow{user32, "AllowSetForegroundWindow"};
    Proc<decltype(::GetSystemMetrics)> GetSystemMetrics{user32, "GetSystemMetrics"};
    Proc<decltype(::Shell_NotifyIconW)> Shell_NotifyIconW{shell32, "Shell_NotifyIconW"};
    Proc<decltype(::ExtractIconExW)> ExtractIconExW{shell32, "ExtractIconExW"};
    Proc<decltype(::GetModuleHandleW)> GetModuleHandleW{kernel32, "GetModuleHandleW"};
    Proc<decltype(::GetModuleFileNameW)> GetModuleFileNameW{kernel32, "GetModuleFileNameW"};
};

Procs& procs();

// The system's text for an error code (US English where the system has it),
// without trailing line breaks.
std::string systemMessage(DWORD code);

// The calling thread's last error as an error value.
ov::Error lastError();

// An icon handle; destroyed on release unless it is one of the system's
// shared icons.
class UniqueIcon {
public:
    UniqueIcon() = default;
    static UniqueIcon owned(HICON h) { return UniqueIcon(h, true); }
    static UniqueIcon shared(HICON h) { return UniqueIcon(h, false); }
    UniqueIcon(UniqueIcon&& o) noexcept { swap(o); }
    UniqueIcon& operator=(UniqueIcon&& o) noexcept {
        UniqueIcon(std::move(o)).swap(*this);
        return *this;
    }
    ~UniqueIcon();
    HICON get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    UniqueIcon(HICON h, bool owned) : h_(h), owned_(owned) {}
    void swap(UniqueIcon& o) noexcept {
        std::swap(h_, o.h_);
        std::swap(owned_, o.owned_);
    }
    HICON h_ = nullptr;
    bool owned_ = false;
};

// A window; destroyed on release (on the thread that created it).
class UniqueWindow {
public:
    UniqueWindow() = default;
    explicit UniqueWindow(HWND h) : h_(h) {}
    UniqueWindow(UniqueWindow&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    UniqueWindow& operator=(UniqueWindow&& o) noexcept {
        UniqueWindow(std::move(o)).swap(*this);
        return *this;
    }
    ~UniqueWindow();
    HWND get() const { return h_; }

private:
    void swap(UniqueWindow& o) noexcept { std::swap(h_, o.h_); }
    HWND h_ = nullptr;
};

// A registered window class; unregistered on release.
class UniqueWindowClass {
public:
    UniqueWindowClass() = default;
    UniqueWindowClass(const wchar_t* name, HINSTANCE instance) : name_(name), instance_(instance) {}
    UniqueWindowClass(UniqueWindowClass&& o) noexcept
        : name_(std::exchange(o.name_, nullptr)), instance_(std::exchange(o.instance_, nullptr)) {}
    UniqueWindowClass& operator=(UniqueWindowClass&& o) noexcept {
        UniqueWindowClass(std::move(o)).swap(*this);
        return *this;
    }
    ~UniqueWindowClass();

private:
    void swap(UniqueWindowClass& o) noexcept {
        std::swap(name_, o.name_);
        std::swap(instance_, o.instance_);
    }
    const wchar_t* name_ = nullptr;
    HINSTANCE instance_ = nullptr;
};

}  // namespace winnotify::win32
