#include "winnotify/win32.h"

namespace winnotify::win32 {

FARPROC Library::find(const char* procedure) {
    std::call_once(once_, [this] { module_ = LoadLibraryW(name_); });
    return module_ == nullptr ? nullptr : GetProcAddress(module_, procedure);
}

Library& user32() {
    static Library library(L"user32.dll");
    return library;
}

Library& shell32() {
    static Library library(L"shell32.dll");
    return library;
}

Library& kernel32() {
    static Library library(L"kernel32.dll");
    return library;
}

Procs& procs() {
    static Procs table;
    return table;
}

std::string systemMessage(DWORD code) {
    char buffer[512];
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             buffer, sizeof buffer, nullptr);
    if (n == 0) n = FormatMessageA(flags, nullptr, code, 0, buffer, sizeof buffer, nullptr);
    if (n == 0) return "winapi error #" + std::to_string(code);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

ov::Error lastError() { return ov::Error(systemMessage(GetLastError())); }

UniqueIcon::~UniqueIcon() {
    if (h_ != nullptr && owned_) procs().DestroyIcon(h_);
}

UniqueWindow::~UniqueWindow() {
    if (h_ != nullptr) procs().DestroyWindow(h_);
}

UniqueWindowClass::~UniqueWindowClass() {
    if (name_ != nullptr) procs().UnregisterClassW(name_, instance_);
}

}  // namespace winnotify::win32
