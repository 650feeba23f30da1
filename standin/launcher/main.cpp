// Stand-in for the framework's launcher: starts ostrel-vane.exe from its own
// folder with ELECTROBUN_LAUNCHER_PID set to its own process id (so the
// application does not restart through it again) and OV_DESKTOP_ARGS passed
// through, without waiting for it. Each run appends one line to the file named
// by OV_STANDIN_LAUNCHER_LOG, or to launcher.log beside the launcher:
//   launcher<TAB>pid=N<TAB>command_line="..."<TAB>console=0|1<TAB>
//   desktop_args="..."|null<TAB>child=N<TAB>error=N
// (console 1 when the launcher is attached to a console, as a child that was
// not detached shares its parent's; child 0 and the system error code when
// the start failed).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tokens.h"

namespace {

using ov::standin::numberToken;
using ov::standin::quote;

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::optional<std::wstring> environment(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value;
}

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring folderOf(const std::wstring& path) {
    auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

// Only a process attached to a console can open its screen buffer; a
// console's window, which Wine often leaves out, says nothing about that.
bool hasConsole() {
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return false;
    CloseHandle(screen);
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void appendLog(const std::wstring& folder, const std::string& line) {
    std::wstring path = environment(L"OV_STANDIN_LAUNCHER_LOG").value_or(folder + L"\\launcher.log");
    std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"ab"));
    if (!file) return;
    std::fputs((line + "\n").c_str(), file.get());
}

}  // namespace

int wmain() {
    const bool console = hasConsole();
    const std::wstring folder = folderOf(ownPath());
    const std::wstring app = folder + L"\\ostrel-vane.exe";
    const DWORD pid = GetCurrentProcessId();
    SetEnvironmentVariableW(L"ELECTROBUN_LAUNCHER_PID", std::to_wstring(pid).c_str());

    std::wstring commandLine = L"\"" + app + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    BOOL started = CreateProcessW(app.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &child);
    DWORD error = started ? 0 : GetLastError();

    auto desktopArgs = environment(L"OV_DESKTOP_ARGS");
    std::vector<std::string> fields = {
        "launcher",
        "pid=" + numberToken(std::uint64_t{pid}),
        "command_line=" + quote(utf8(GetCommandLineW())),
        std::string("console=") + (console ? "1" : "0"),
        "desktop_args=" + (desktopArgs ? quote(utf8(*desktopArgs)) : std::string("null")),
        "child=" + numberToken(std::uint64_t{started ? child.dwProcessId : 0}),
        "error=" + numberToken(std::uint64_t{error}),
    };
    appendLog(folder, ov::standin::joinFields(fields));
    if (!started) {
        std::fprintf(stderr, "launcher: cannot start %s: error %lu\n", utf8(app).c_str(), error);
        return 1;
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return 0;
}
