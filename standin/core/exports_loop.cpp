// Event loop, last error and the process-wide handlers.
#include "call.h"
#include "channel.h"
#include "core_api.h"
#include "loop.h"
#include "model.h"

using namespace ov::standin;

namespace {

// Stores a handler or flag on the app record under the model lock, and does nothing when the call
// has failed.
template <class Member, class Value>
void setApp(const Call& call, Member AppRecord::*member, Value value) {
    if (call.failed()) return;
    Model::instance().with([&](ModelState& s) { s.app.*member = value; });
}

}  // namespace

extern "C" const char* electrobun_core_last_error(void) {
    Call call("electrobun_core_last_error");
    call.keepLastError();
    // Without a scripted result the text comes from lastError; a scripted null token returns
    // nullptr.
    if (!call.hasResult()) return lastError().c_str();
    if (call.result().isNull) return nullptr;
    // The scripted text is copied into a per-thread buffer, so the returned pointer stays valid on
    // this thread until its next call with a scripted result.
    thread_local std::string scripted;
    scripted = call.result().text;
    return scripted.c_str();
}

extern "C" int32_t electrobun_core_run_main_thread(const char* identifier, const char* name, const char* channel,
                                                   int32_t flags) {
    Call call("electrobun_core_run_main_thread", identifier, name, channel, flags);
    // A loop that fails to start returns at once.
    if (call.failed()) return call.hasResult() ? call.answer<int32_t>(1) : 1;
    // run gets call.answer with a default of 0, and the control channel is settled only after the
    // loop returns.
    int32_t status = Loop::instance().run(call.answer<int32_t>(0));
    settleControlChannel();
    return status;
}

extern "C" void setExitOnLastWindowClosed(bool on) {
    Call call("setExitOnLastWindowClosed", on);
    setApp(call, &AppRecord::exitOnLastWindowClosed, on);
}

extern "C" void stopEventLoop(void) {
    Call call("stopEventLoop");
    if (!call.failed()) Loop::instance().stop();
}

extern "C" void setURLOpenHandler(standin_url_cb handler) {
    Call call("setURLOpenHandler", handler);
    setApp(call, &AppRecord::urlOpen, handler);
}

extern "C" void setAppReopenHandler(standin_app_cb handler) {
    Call call("setAppReopenHandler", handler);
    setApp(call, &AppRecord::appReopen, handler);
}

extern "C" void setQuitRequestedHandler(standin_app_cb handler) {
    Call call("setQuitRequestedHandler", handler);
    setApp(call, &AppRecord::quitRequested, handler);
}
