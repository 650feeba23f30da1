// The stand-in's model of what a core keeps: windows, web views, trays and
// the process-wide settings and handlers. Ids of all three kinds come from one
// counter, so an id of one kind never names a record of another.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "sync_windows.h"
#include <string>
#include <vector>

#include "core_api.h"
#include "fields.h"

namespace ov::standin {

struct WindowRecord {
    std::uint32_t id = 0;
    std::string title;
    double x = 0, y = 0, width = 0, height = 0;
    std::uint32_t styleMask = 0;
    std::string titleBarStyle;
    bool flag1 = false, flag2 = false, flag3 = false, flag4 = false;
    double number1 = 0, number2 = 0;
    bool visible = false, minimized = false, maximized = false, fullScreen = false;
    bool alwaysOnTop = false, allWorkspaces = false, focused = false, closed = false;
    standin_window_cb close = nullptr;
    standin_window_cb shouldClose = nullptr;
    standin_window_move_cb move = nullptr;
    standin_window_resize_cb resize = nullptr;
    standin_window_cb focus = nullptr;
    standin_window_cb blur = nullptr;
    standin_window_key_cb key = nullptr;
};

struct WebviewRecord {
    std::uint32_t id = 0;
    std::uint32_t window = 0, secondId = 0;
    std::string renderer, url, partition, secretKey, preload, viewsRoot;
    double x = 0, y = 0, width = 0, height = 0;
    bool flag1 = false, flag2 = false, flag3 = false, flag4 = false, flag5 = false;
    bool protocol1 = false, protocol2 = false;  // setNextWebviewAllowedProtocols before creation
    std::string navigationRules;
    double zoom = 1;
    bool devTools = false;
    std::uint32_t reloads = 0;
    standin_navigation_cb decideNavigation = nullptr;
    standin_webview_event_cb event = nullptr;
    standin_webview_message_cb eventBridge = nullptr;
    standin_webview_message_cb hostBridge = nullptr;
    standin_webview_message_cb internalBridge = nullptr;
};

struct TrayRecord {
    std::uint32_t id = 0;
    std::string title, image;
    bool flag = false;
    std::uint32_t width = 0, height = 0;
    std::string menu;
    standin_tray_cb handler = nullptr;
};

struct AppRecord {
    bool exitOnLastWindowClosed = true;
    bool runtimeConfigured = false;
    std::uint32_t runtimeValue = 0;
    bool nextProtocol1 = true, nextProtocol2 = false;
    standin_url_cb urlOpen = nullptr;
    standin_app_cb appReopen = nullptr;
    standin_app_cb quitRequested = nullptr;
};

struct ModelState {
    std::map<std::uint32_t, WindowRecord> windows;
    std::map<std::uint32_t, WebviewRecord> webviews;
    std::map<std::uint32_t, TrayRecord> trays;
    AppRecord app;
    std::uint32_t nextId = 1;

    std::uint32_t takeId() { return nextId++; }
    WindowRecord* window(std::uint32_t id);
    WebviewRecord* webview(std::uint32_t id);
    TrayRecord* tray(std::uint32_t id);
    bool anyWindowOpen() const;
};

const std::vector<Field<WindowRecord>>& windowFields();
const std::vector<Field<WebviewRecord>>& webviewFields();
const std::vector<Field<TrayRecord>>& trayFields();
const std::vector<Field<AppRecord>>& appFields();

class Model {
public:
    static Model& instance();

    // Runs `f` with the state under the model's lock. Never raise a callback
    // or call the loop from inside.
    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mu_);
        return f(state_);
    }

    // Empties the model; ids keep counting so a test never meets an old id.
    void reset();

private:
    Model() = default;
    ov::slimMutex mu_;  // guards state_
    ModelState state_;
};

}  // namespace ov::standin
