/*
 * Looks records up by id in the model's three maps and builds the name=value field tables that
 * control commands use to show and change any record. Each table is a function-local static built
 * on first use, in a thread-safe way, and reused afterwards. The Model singleton wraps ModelState
 * behind one mutex; the pointers that lookups return point into the maps, and callers use them
 * inside Model::with while the lock is held.
 */
#include "model.h"

namespace ov::standin {

namespace {

// Returns a pointer into the map's node or null for an unknown id; callers test for null rather
// than checking membership first.
template <class Record>
Record* find(std::map<std::uint32_t, Record>& table, std::uint32_t id) {
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace

WindowRecord* ModelState::window(std::uint32_t id) { return find(windows, id); }
WebviewRecord* ModelState::webview(std::uint32_t id) { return find(webviews, id); }
TrayRecord* ModelState::tray(std::uint32_t id) { return find(trays, id); }

// Closed windows stay in the map with closed set, so counting entries would not do; an empty map
// answers false.
bool ModelState::anyWindowOpen() const {
    for (const auto& [id, w] : windows) {
        if (!w.closed) return true;
    }
    return false;
}

const std::vector<Field<WindowRecord>>& windowFields() {
    using W = WindowRecord;
    // Table order is the order describe prints; the names are the keys that assign matches. The
    // callback members take field's pointer branch, so they show as cb or null and cannot be
    // assigned.
    static const std::vector<Field<W>> table = {
        field("id", &W::id), field("title", &W::title), field("x", &W::x), field("y", &W::y),
        field("width", &W::width), field("height", &W::height), field("style_mask", &W::styleMask),
        field("title_bar_style", &W::titleBarStyle), field("flag1", &W::flag1), field("flag2", &W::flag2),
        field("flag3", &W::flag3), field("flag4", &W::flag4), field("number1", &W::number1),
        field("number2", &W::number2), field("visible", &W::visible), field("minimized", &W::minimized),
        field("maximized", &W::maximized), field("full_screen", &W::fullScreen),
        field("always_on_top", &W::alwaysOnTop), field("all_workspaces", &W::allWorkspaces),
        field("focused", &W::focused), field("closed", &W::closed), field("close", &W::close),
        field("should_close", &W::shouldClose), field("move", &W::move), field("resize", &W::resize),
        field("focus", &W::focus), field("blur", &W::blur), field("key", &W::key),
    };
    return table;
}

const std::vector<Field<WebviewRecord>>& webviewFields() {
    using V = WebviewRecord;
    // Built like the window table: callback members such as decide_navigation are read-only, while
    // strings, bools, doubles and counts can be set by name.
    static const std::vector<Field<V>> table = {
        field("id", &V::id), field("window", &V::window), field("second_id", &V::secondId),
        field("renderer", &V::renderer), field("url", &V::url), field("x", &V::x), field("y", &V::y),
        field("width", &V::width), field("height", &V::height), field("flag1", &V::flag1),
        field("partition", &V::partition), field("secret_key", &V::secretKey), field("preload", &V::preload),
        field("views_root", &V::viewsRoot), field("flag2", &V::flag2), field("flag3", &V::flag3),
        field("flag4", &V::flag4), field("flag5", &V::flag5), field("protocol1", &V::protocol1),
        field("protocol2", &V::protocol2), field("navigation_rules", &V::navigationRules),
        field("zoom", &V::zoom), field("dev_tools", &V::devTools), field("reloads", &V::reloads),
        field("decide_navigation", &V::decideNavigation), field("event", &V::event),
        field("event_bridge", &V::eventBridge), field("host_bridge", &V::hostBridge),
        field("internal_bridge", &V::internalBridge),
    };
    return table;
}

const std::vector<Field<TrayRecord>>& trayFields() {
    using T = TrayRecord;
    static const std::vector<Field<T>> table = {
        field("id", &T::id),       field("title", &T::title), field("image", &T::image),
        field("flag", &T::flag),   field("width", &T::width), field("height", &T::height),
        field("menu", &T::menu),   field("handler", &T::handler),
    };
    return table;
}

const std::vector<Field<AppRecord>>& appFields() {
    using A = AppRecord;
    // Has no id field, since the model holds a single app record rather than a map.
    static const std::vector<Field<A>> table = {
        field("exit_on_last_window_closed", &A::exitOnLastWindowClosed),
        field("runtime_configured", &A::runtimeConfigured), field("runtime_value", &A::runtimeValue),
        field("next_protocol1", &A::nextProtocol1), field("next_protocol2", &A::nextProtocol2),
        field("url_open", &A::urlOpen), field("app_reopen", &A::appReopen),
        field("quit_requested", &A::quitRequested),
    };
    return table;
}

Model& Model::instance() {
    // Never deleted, so the model stays usable from threads that still make calls while the
    // process exits.
    static Model* model = new Model;
    return *model;
}

void Model::reset() {
    // The lock is held across the whole replacement, so no with() sees a half-reset state.
    // Example: with nextId at 7, reset empties every map and the next created record still gets 7.
    std::lock_guard lock(mu_);
    std::uint32_t nextId = state_.nextId;
    state_ = ModelState{};
    state_.nextId = nextId;
}

}  // namespace ov::standin
