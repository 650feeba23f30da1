// What a test asked the next calls to do: results to return instead of the
// model's answer, and failures with their last-error text. Each entry is used
// by exactly one call of its function, in the order the test gave them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokens.h"

namespace ov::standin {

class Script {
public:
    static Script& instance();

    void pushResult(std::string name, Token value);
    void pushFailure(std::string name, std::string error);
    // An event for the next call of `name` to raise from inside itself, once
    // it has made its record (as a core raises events while it creates a
    // window): the kind and its argument tokens, where `new` stands for the
    // id being made.
    void pushDuring(std::string name, std::string kind, std::vector<std::string> args);
    // Makes the next call of `name` that is not yet held wait, once it is
    // journaled, until release(name) (as a busy core keeps its caller waiting).
    void pushHold(std::string name);
    // Lets the oldest held call of `name` go on, or lets the next one through
    // when it has not come yet; false when no hold of `name` is in place.
    bool release(std::string_view name);
    // Lets every held call go on and forgets the holds.
    void clear();

    struct During {
        std::string kind;
        std::vector<std::string> args;
    };
    std::optional<During> takeDuring(std::string_view name);

    struct Next {
        std::optional<Token> result;
        std::optional<std::string> failure;
    };
    // Takes what was scripted for this call of `name`.
    Next take(std::string_view name);
    // Waits while a hold of `name` keeps this call.
    void waitIfHeld(std::string_view name);

private:
    Script();
    struct State;
    State* state_;
};

// The last-error text is kept per thread: the system reads it right after the
// call it checks, on the same thread, while other threads make calls of their
// own.
void setLastError(std::string text);
const std::string& lastError();

}  // namespace ov::standin
