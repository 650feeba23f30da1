// Texts that the stand-in hands out as the caller's to free with
// freeCoreString, and the queue of page messages that popNextQueuedHostMessage
// hands out that way. Every text handed out is tracked, so tests can see that
// each one came back exactly once and nothing else came back.
#pragma once

#include <cstdint>
#include <string>

namespace ov::standin {

class CoreStrings {
public:
    static CoreStrings& instance();

    void queueHostMessage(std::uint32_t view, std::string text);
    // The next queued message, or nothing when the queue is empty.
    bool popHostMessage(std::uint32_t& view, std::string& text);

    // A heap copy of `text` that the caller gives back through release.
    const char* handOut(const std::string& text);
    // Frees a text handed out and not yet given back; false (and nothing
    // freed) for any other pointer.
    bool release(const char* text);
    // How a pointer given to freeCoreString is journaled: the text while it
    // is out, null, or `unknown`.
    std::string journalToken(const char* text);

    struct Counts {
        std::uint64_t handedOut = 0, released = 0, bad = 0, queued = 0;
    };
    Counts counts();
    // Drops the queue and the counts; texts still out stay valid.
    void reset();

private:
    CoreStrings();
    struct State;
    State* state_;
};

}  // namespace ov::standin
