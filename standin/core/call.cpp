/*
 * Starts a call in a fixed order: startup script, journal line, any hold, then the scripted
 * answer. When the call ends, it sets the last error and reports a model change.
 */
#include "call.h"

#include "control.h"
#include "journal.h"
#include "visible.h"

namespace ov::standin {

void Call::begin(const char* name, std::string line) {
    runStartupScript();
    Journal::instance().record(std::move(line));
    Script::instance().waitIfHeld(name);
    next_ = Script::instance().take(name);
}

Call::~Call() {
    if (!keepLastError_) setLastError(next_.failure.value_or(std::string()));
    visible::modelChanged();
}

}  // namespace ov::standin
