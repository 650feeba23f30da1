// Stands in for the application behind the launcher: writes the two
// variables the launcher hands on, one NAME=VALUE line each, to the file named
// by OV_TEST_ENV_OUT (whole, through a rename, so a reader never sees half).
#include <windows.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    return n && n < 4096 ? std::wstring(buf, n) : std::wstring(L"(unset)");
}

}  // namespace

int wmain() {
    std::wstring out = variable(L"OV_TEST_ENV_OUT");
    std::wstring text = L"ELECTROBUN_LAUNCHER_PID=" + variable(L"ELECTROBUN_LAUNCHER_PID") + L"\n" +
                        L"OV_DESKTOP_ARGS=" + variable(L"OV_DESKTOP_ARGS") + L"\n";
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    std::wstring partial = out + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
