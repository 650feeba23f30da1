// The Windows side of the notification popups: the system procedures they
// call, bound at run time through the one loader (electrobun/system_library.h).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "electrobun/error.h"
#include "electrobun/system_library.h"

namespace winnotify::win32 {

// The published records, at their documented sizes.
static_assert(sizeof(WNDCLASSEXW) == 80);
static_assert(sizeof(NOTIFYICONDATAW) == 976, "the full record, with hBalloonIcon");

// The procedures the popups call; each bound once for the whole process.
// A missing procedure fails as a failed Win32 call does (a zero result, with
// ERROR_PROC_NOT_FOUND as the last error).
struct Procs {
    sys::proc<decltype(::RegisterClassExW)> RegisterClassExW{sys::user32, "RegisterClassExW"};
    sys::proc<decltype(::UnregisterClassW)> UnregisterClassW{sys::user32, "UnregisterClassW"};
    sys::proc<decltype(::CreateWindowExW)> CreateWindowExW{sys::user32, "CreateWindowExW"};
    sys::proc<decltype(::DestroyWindow)> DestroyWindow{sys::user32, "DestroyWindow"};
    sys::proc<decltype(::DefWindowProcW)> DefWindowProcW{sys::user32, "DefWindowProcW"};
    sys::proc<decltype(::GetMessageW)> GetMessageW{sys::user32, "GetMessageW"};
    sys::proc<decltype(::TranslateMessage)> TranslateMessage{sys::user32, "TranslateMessage"};
    sys::proc<decltype(::DispatchMessageW)> DispatchMessageW{sys::user32, "DispatchMessageW"};
    sys::proc<decltype(::PostMessageW)> PostMessageW{sys::user32, "PostMessageW"};
    sys::proc<decltype(::SetTimer)> SetTimer{sys::user32, "SetTimer"};
    sys::proc<decltype(::KillTimer)> KillTimer{sys::user32, "KillTimer"};
    sys::proc<decltype(::LoadIconW)> LoadIconW{sys::user32, "LoadIconW"};
    sys::proc<decltype(::LoadImageW)> LoadImageW{sys::user32, "LoadImageW"};
    sys::proc<decltype(::DestroyIcon)> DestroyIcon{sys::user32, "DestroyIcon"};
    sys::proc<decltype(::AllowSetForegroundWindow)> AllowSetForegroundWindow{sys::user32, "AllowSetForegroundWindow"};
    sys::proc<decltype(::GetSystemMetrics)> GetSystemMetrics{sys::user32, "GetSystemMetrics"};
    sys::proc<decltype(::Shell_NotifyIconW)> Shell_NotifyIconW{sys::shell32, "Shell_NotifyIconW"};
    sys::proc<decltype(::ExtractIconExW)> ExtractIconExW{sys::shell32, "ExtractIconExW"};
    sys::proc<decltype(::GetModuleHandleW)> GetModuleHandleW{sys::kernel32, "GetModuleHandleW"};
    sys::proc<decltype(::GetModuleFileNameW)> GetModuleFileNameW{sys::kernel32, "GetModuleFileNameW"};
};

Procs& procs();

// The calling thread's last error as an error value: the system's text for
// it, in US English where the system has it.
ov::Error lastError();

}  // namespace winnotify::win32
