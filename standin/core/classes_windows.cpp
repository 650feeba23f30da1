#include "classes.h"

#include <windows.h>

#include <string>

namespace ov::standin {

bool takeWindowClass(std::string_view name) {
    int units = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), units);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = wide.c_str();
    // Kept for the life of the process, like a class another library holds.
    return RegisterClassExW(&c) != 0;
}

}  // namespace ov::standin
