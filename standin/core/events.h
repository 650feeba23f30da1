// Events that the stand-in raises through the callbacks it was handed: on a
// test's request (any kind, with the thread chosen by the test) and as the
// consequence of a call (closeWindow). The model changes that an event stands
// for (a window moved, closed, got the focus) are made before its callback runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::standin {

enum class RaiseMode {
    Loop,    // on the loop thread, or the caller's when no loop runs
    Caller,  // on the caller's thread, even while a loop runs
    Thread,  // on a new thread of its own
};
std::optional<RaiseMode> parseRaiseMode(std::string_view name);

struct RaiseOutcome {
    bool ok = false;
    std::string error;                // when not ok
    std::vector<std::string> fields;  // e.g. a navigation verdict
};

// Raises the event `kind` with `args` (tokens) and waits for its callback to
// return. Kinds: window-close ID, window-should-close ID, window-move ID X Y,
// window-resize ID X Y W H, window-focus ID, window-blur ID,
// window-key ID A B C D, navigation VIEW URL, webview-event VIEW NAME DETAIL,
// event-bridge VIEW MESSAGE, host-bridge VIEW MESSAGE, internal-bridge VIEW
// MESSAGE, tray TRAY ACTION, url-open URL, app-reopen, quit.
RaiseOutcome raiseEvent(RaiseMode mode, std::string_view kind, const std::vector<std::string_view>& args);

// Raises, on the calling thread and from inside the creating call `name`, the
// event that a test scripted for it (Script::pushDuring), `new` among its
// arguments standing for `id`. The outcome is kept for duringReplies().
void raiseDuringCall(std::string_view name, std::uint32_t id);
// The replies of those events since the last clear, each as `raise` would
// have answered it.
std::vector<std::string> duringReplies();
void clearDuringReplies();

// closeWindow: the window closes and its close event goes to the loop without
// the caller waiting for it; nothing happens for an unknown or closed window.
void closeWindowFromCore(std::uint32_t window);

}  // namespace ov::standin
