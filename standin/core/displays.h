// The display reports of getPrimaryDisplay and getAllDisplays. They stay the
// core's: every text ever handed out stays valid for the life of the process,
// since callers on other threads may still be copying an earlier one.
#pragma once

#include "tokens.h"

namespace ov::standin {

class Displays {
public:
    static Displays& instance();

    // A null token makes the query answer NULL.
    void set(const Token& primary, const Token& all);
    void reset();
    const char* primary();
    const char* all();
    // A lasting copy of a scripted answer (NULL for a null token).
    const char* keep(const Token& text);

private:
    Displays();
    struct State;
    State* state_;
};

}  // namespace ov::standin
