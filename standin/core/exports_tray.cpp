// Tray, displays, shell actions and notifications.
#include "call.h"
#include "core_api.h"
#include "events.h"
#include "displays.h"
#include "model_access.h"
#include "visible.h"

using namespace ov::standin;

namespace {

// Member pointer to the model's tray lookup, handed to change so that each setter finds its record
// by id.
constexpr auto kTray = &ModelState::tray;

// Shared by the three tray setters: the call is recorded under its own name, then change edits the
// tray's string member, with the text passed through orEmpty.
void setTrayText(const char* name, uint32_t tray, const char* text, std::string TrayRecord::*member) {
    Call call(name, tray, text);
    change(call, kTray, tray, [&](TrayRecord& t) { t.*member = orEmpty(text); });
}

const char* displayText(const char* name, const char* (Displays::*current)()) {
    Call call(name);
    auto& displays = Displays::instance();
    // A scripted result wins even when the call failed, and keep makes the pointer last; otherwise
    // a failed call gives nullptr and a normal one gives the current report.
    if (call.hasResult()) return displays.keep(call.result());
    return call.failed() ? nullptr : (displays.*current)();
}

}  // namespace

extern "C" uint32_t createTray(const char* title, const char* image, bool flag, uint32_t width, uint32_t height,
                               standin_tray_cb handler) {
    Call call("createTray", title, image, flag, width, height, handler);
    // When newId gives 0, no tray is recorded.
    uint32_t id = newId(call);
    if (id == 0) return 0;
    TrayRecord t;
    t.id = id;
    t.title = orEmpty(title), t.image = orEmpty(image);
    t.flag = flag, t.width = width, t.height = height;
    t.handler = handler;
    // Assigning by id replaces any earlier record with that id.
    Model::instance().with([&](ModelState& s) { s.trays[id] = std::move(t); });
    // Runs after the tray is in the model, so a scripted event can find it by its new id.
    raiseDuringCall("createTray", id);
    return id;
}

extern "C" void setTrayTitle(uint32_t tray, const char* title) {
    setTrayText("setTrayTitle", tray, title, &TrayRecord::title);
}

extern "C" void setTrayMenu(uint32_t tray, const char* menuJson) {
    setTrayText("setTrayMenu", tray, menuJson, &TrayRecord::menu);
}

extern "C" void setTrayImage(uint32_t tray, const char* imagePath) {
    setTrayText("setTrayImage", tray, imagePath, &TrayRecord::image);
}

extern "C" const char* getPrimaryDisplay(void) { return displayText("getPrimaryDisplay", &Displays::primary); }

extern "C" const char* getAllDisplays(void) { return displayText("getAllDisplays", &Displays::all); }

extern "C" void showItemInFolder(const char* path) { Call call("showItemInFolder", path); }

extern "C" bool openExternal(const char* url) {
    Call call("openExternal", url);
    return call.answer(true);
}

extern "C" void showNotification(const char* title, const char* body, const char* subtitle, bool silent) {
    Call call("showNotification", title, body, subtitle, silent);
    // The balloon is shown only when the call has not failed, with title and body passed through
    // orEmpty.
    if (!call.failed()) visible::showBalloon(orEmpty(title), orEmpty(body));
}
