// A test program that uses the stand-in core the way the application does:
// loads it by path, hands it one callback of every kind, runs its event loop
// (on the first thread, or with "thread" on another) and prints each callback
// it receives, with the thread it ran on, until the loop returns.
//   standin_probe <ElectrobunCore.dll> main|thread
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core_api.h"

namespace {

// Filled after the core is loaded and before the loop runs; onQuit calls it to end the loop, and a
// global is its only route there.
decltype(&stopEventLoop) stopLoop;

// Each callback prints one line: its kind, the calling thread's id, then its arguments, each with
// a leading space; flushing makes each line readable through a pipe as soon as it is printed.
void print(const char* kind, const std::string& args) {
    std::printf("%s thread=%lu%s\n", kind, GetCurrentThreadId(), args.c_str());
    std::fflush(stdout);
}

// text marks a null string as (null) so it differs from an empty one; num truncates toward zero,
// so a move to 10.7 prints as 10 and -3.9 as -3.
std::string text(const char* s) { return s ? std::string(" ") + s : std::string(" (null)"); }
std::string num(double v) { return " " + std::to_string(static_cast<long long>(v)); }

void onClose(uint32_t w) { print("window-close", num(w)); }
void onShouldClose(uint32_t w) { print("window-should-close", num(w)); }
void onFocus(uint32_t w) { print("window-focus", num(w)); }
void onBlur(uint32_t w) { print("window-blur", num(w)); }
void onMove(uint32_t w, double x, double y) { print("window-move", num(w) + num(x) + num(y)); }
void onResize(uint32_t w, double x, double y, double wd, double ht) {
    print("window-resize", num(w) + num(x) + num(y) + num(wd) + num(ht));
}
void onKey(uint32_t w, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    print("window-key", num(w) + num(a) + num(b) + num(c) + num(d));
}
// Allows exactly the URLs that contain "allow".
uint32_t onNavigation(uint32_t v, const char* url) {
    print("navigation", num(v) + text(url));
    // The null check comes first, so strstr never sees a null URL, and such a URL is blocked.
    return url && std::strstr(url, "allow") ? 1 : 0;
}
void onEvent(uint32_t v, const char* name, const char* detail) { print("webview-event", num(v) + text(name) + text(detail)); }
void onEventBridge(uint32_t v, const char* m) { print("event-bridge", num(v) + text(m)); }
void onHostBridge(uint32_t v, const char* m) { print("host-bridge", num(v) + text(m)); }
void onInternalBridge(uint32_t v, const char* m) { print("internal-bridge", num(v) + text(m)); }
void onTray(uint32_t t, const char* action) { print("tray", num(t) + text(action)); }
void onURLOpen(const char* url) { print("url-open", text(url)); }
void onReopen() { print("app-reopen", ""); }
// A quit request both prints and stops the loop; that stop is what lets
// electrobun_core_run_main_thread return and the final loop line appear.
void onQuit() {
    print("quit", "");
    stopLoop();
}

// Looks up an export by name and casts the result, through void*, to the typed pointer of the
// same-named declaration in core_api.h; an absent export gives null.
template <class F>
F bind(HMODULE core, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(core, name)));
}
// BIND(x) declares a local x_ holding the export named x, typed as a pointer to the x declared in
// core_api.h.
#define BIND(name) auto name##_ = bind<decltype(&name)>(core, #name)

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: standin_probe <ElectrobunCore.dll> main|thread\n");
        return 2;
    }
    HMODULE core = LoadLibraryW(argv[1]);
    if (!core) {
        std::fprintf(stderr, "cannot load the core: %lu\n", GetLastError());
        return 2;
    }
    BIND(createWindow);
    BIND(createWebview);
    BIND(createTray);
    BIND(setURLOpenHandler);
    BIND(setAppReopenHandler);
    BIND(setQuitRequestedHandler);
    BIND(electrobun_core_run_main_thread);
    stopLoop = bind<decltype(&stopEventLoop)>(core, "stopEventLoop");

    // Window, webview and tray are created before the loop runs, each with its callbacks handed
    // over, so events the loop raises for them reach the probe.
    uint32_t window = createWindow_(0, 0, 800, 600, 0, "default", false, "probe", false, true, false, 0, 0, onClose,
                                    onMove, onResize, onFocus, onBlur, onKey, onShouldClose);
    uint32_t view = createWebview_(window, 0, "native", "https://probe.test/", 0, 0, 800, 600, true, "", onNavigation,
                                   onEvent, onEventBridge, onHostBridge, onInternalBridge, "", "", "", false, false,
                                   false, false);
    uint32_t tray = createTray_("probe", "", false, 16, 16, onTray);
    setURLOpenHandler_(onURLOpen);
    setAppReopenHandler_(onReopen);
    setQuitRequestedHandler_(onQuit);
    // The ready line gives a reader the three handles before the loop starts, so it can match them
    // against later callback lines.
    std::printf("ready window=%u view=%u tray=%u\n", window, view, tray);
    std::fflush(stdout);

    int32_t status = 0;
    DWORD loopThread = 0;
    // run records its own thread id, so the final line shows which thread ran the loop: the first
    // thread in main mode, a new one in thread mode.
    auto run = [&] {
        loopThread = GetCurrentThreadId();
        status = electrobun_core_run_main_thread_("probe.id", "probe", "dev", 0);
    };
    // In thread mode the first thread only joins, so in either mode the final line is printed only
    // after the loop has returned.
    if (std::wcscmp(argv[2], L"thread") == 0) std::thread(run).join();
    else run();
    std::printf("loop %d thread=%lu\n", status, loopThread);
    return 0;
}
