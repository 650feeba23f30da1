// The journal of every call into the stand-in: one line per call, the
// function's name and then its arguments, in the token format of tokens.h.
// It is kept in memory for control commands and, when the environment names a
// file in OV_STANDIN_JOURNAL, appended to that file as each call happens, so a
// test can read it after the process ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ov::standin {

class Journal {
public:
    static Journal& instance();

    void record(std::string line);
    std::vector<std::string> lines() const;
    void clear();
    // Waits until `name` has been called at least `count` times since the last
    // clear; false when the limit passed first.
    bool waitFor(std::string_view name, std::size_t count, std::chrono::milliseconds limit) const;

private:
    Journal();
    struct State;
    State* state_;
};

}  // namespace ov::standin
