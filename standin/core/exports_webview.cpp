// Web views, the web-view runtime and the page-message queue.
#include "call.h"
#include "core_api.h"
#include "events.h"
#include "core_strings.h"
#include "model_access.h"
#include "visible.h"
#include "visible_page.h"

using namespace ov::standin;

namespace {
// Member pointer to the model's web-view lookup, passed to change and query.
constexpr auto kWebview = &ModelState::webview;
}

extern "C" bool configureWebviewRuntime(uint32_t value, const char* preloadFull, const char* preloadSandboxed) {
    Call call("configureWebviewRuntime", value, preloadFull, preloadSandboxed);
    // The runtime settings are stored only when the call did not fail, but the return is
    // call.answer(true) either way.
    if (!call.failed()) {
        Model::instance().with([&](ModelState& s) {
            s.app.runtimeConfigured = true;
            s.app.runtimeValue = value;
        });
    }
    return call.answer(true);
}

extern "C" void setNextWebviewAllowedProtocols(bool first, bool second) {
    Call call("setNextWebviewAllowedProtocols", first, second);
    // The two flags wait in the app record until the next createWebview takes them.
    if (call.failed()) return;
    Model::instance().with([&](ModelState& s) {
        s.app.nextProtocol1 = first;
        s.app.nextProtocol2 = second;
    });
}

extern "C" uint32_t createWebview(uint32_t window, uint32_t secondId, const char* renderer, const char* url, double x,
                                  double y, double width, double height, bool flag1, const char* partition,
                                  standin_navigation_cb decideNavigation, standin_webview_event_cb event,
                                  standin_webview_message_cb eventBridge, standin_webview_message_cb hostBridge,
                                  standin_webview_message_cb internalBridge, const char* secretKey,
                                  const char* preload, const char* viewsRoot, bool flag2, bool flag3, bool flag4,
                                  bool flag5) {
    Call call("createWebview", window, secondId, renderer, url, x, y, width, height, flag1, partition,
              decideNavigation, event, eventBridge, hostBridge, internalBridge, secretKey, preload, viewsRoot, flag2,
              flag3, flag4, flag5);
    uint32_t id = newId(call);
    // No web view is recorded when newId gives 0.
    if (id == 0) return 0;
    WebviewRecord v;
    v.id = id;
    v.window = window, v.secondId = secondId;
    v.renderer = orEmpty(renderer), v.url = orEmpty(url), v.partition = orEmpty(partition);
    v.secretKey = orEmpty(secretKey), v.preload = orEmpty(preload), v.viewsRoot = orEmpty(viewsRoot);
    v.x = x, v.y = y, v.width = width, v.height = height;
    v.flag1 = flag1, v.flag2 = flag2, v.flag3 = flag3, v.flag4 = flag4, v.flag5 = flag5;
    v.decideNavigation = decideNavigation, v.event = event, v.eventBridge = eventBridge;
    v.hostBridge = hostBridge, v.internalBridge = internalBridge;
    Model::instance().with([&](ModelState& s) {
        // The protocol setting applies to this one web view only.
        v.protocol1 = s.app.nextProtocol1, v.protocol2 = s.app.nextProtocol2;
        // Resetting them to a default-built AppRecord's values under the same lock means a later
        // createWebview gets the defaults unless the setter is called again.
        s.app.nextProtocol1 = AppRecord{}.nextProtocol1, s.app.nextProtocol2 = AppRecord{}.nextProtocol2;
        s.webviews[id] = std::move(v);
    });
    // Raised only after the record is stored, so a scripted event naming new reaches this web
    // view.
    raiseDuringCall("createWebview", id);
    return id;
}

extern "C" void webviewReload(uint32_t view) {
    Call call("webviewReload", view);
    // A reload only adds one to the counter on the record.
    change(call, kWebview, view, [](WebviewRecord& v) { ++v.reloads; });
}

extern "C" void setWebviewNavigationRules(uint32_t view, const char* rulesJson) {
    Call call("setWebviewNavigationRules", view, rulesJson);
    change(call, kWebview, view, [&](WebviewRecord& v) { v.navigationRules = orEmpty(rulesJson); });
}

extern "C" void webviewToggleDevTools(uint32_t view) {
    Call call("webviewToggleDevTools", view);
    // Each call flips the flag, so two calls leave dev tools as they were.
    change(call, kWebview, view, [](WebviewRecord& v) { v.devTools = !v.devTools; });
}

extern "C" void webviewSetPageZoom(uint32_t view, double factor) {
    Call call("webviewSetPageZoom", view, factor);
    change(call, kWebview, view, [&](WebviewRecord& v) { v.zoom = factor; });
}

extern "C" double webviewGetPageZoom(uint32_t view) {
    Call call("webviewGetPageZoom", view);
    // The zoom read back is whatever webviewSetPageZoom last stored on the record.
    return query<double>(call, kWebview, view, [](const WebviewRecord& v) { return v.zoom; });
}

extern "C" void evaluateJavaScriptWithNoCompletion(uint32_t view, const char* script) {
    Call call("evaluateJavaScriptWithNoCompletion", view, script);
    // No script is run; it is only noted to the visible mode, and only when that mode is on, the
    // call did not fail and the script is not null.
    if (visible::enabled() && !call.failed() && script) {
        visible::noteMessage(view, visible::Direction::ToPage, "delivery", visible::deliveredJson(script));
    }
}

extern "C" const char* popNextQueuedHostMessage(uint32_t* outView) {
    Call call("popNextQueuedHostMessage", outView);
    auto& strings = CoreStrings::instance();
    // A scripted result skips the queue entirely and is handed out as a tracked copy, so it too
    // must come back through freeCoreString.
    if (call.hasResult()) return call.result().isNull ? nullptr : strings.handOut(call.result().text);
    if (call.failed()) return nullptr;
    uint32_t view = 0;
    std::string text;
    // An empty queue returns nullptr and leaves outView untouched.
    if (!strings.popHostMessage(view, text)) return nullptr;
    // outView may be null; the message is still popped and returned.
    if (outView) *outView = view;
    visible::noteMessage(view, visible::Direction::ToHost, "message queue", text);
    // The caller owns the returned text until freeCoreString gives it back.
    return strings.handOut(text);
}

extern "C" void freeCoreString(const char* text) {
    auto& strings = CoreStrings::instance();
    // The token is taken before release, while the pointer may still be tracked, so the journal
    // shows the text rather than unknown.
    Call call("freeCoreString", Preformatted{strings.journalToken(text)});
    // The result of release is ignored: an untracked pointer is only counted as bad and is never
    // freed.
    strings.release(text);
}
