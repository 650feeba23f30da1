/*
 * Keeps a mutex-guarded queue of page messages tagged by view id, and a set of every heap text
 * handed out so that each release can be checked against it. handOut copies a string with malloc
 * and records the pointer, and release frees only pointers found in that set. journalToken reads
 * the same set to describe a pointer, and counts tallies each step. reset empties the queue and
 * the counts but not the set, so texts still out can be released later.
 */
#include "core_strings.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "sync_windows.h"
#include <set>
#include <utility>

#include "tokens.h"

namespace ov::standin {

struct CoreStrings::State {
    ov::slimMutex mu;  // guards everything below
    std::deque<std::pair<std::uint32_t, std::string>> queue;
    std::set<const char*> out;
    Counts counts;
};

CoreStrings& CoreStrings::instance() {
    // Allocated once and never deleted, so the singleton is never destroyed.
    static CoreStrings* strings = new CoreStrings;
    return *strings;
}

CoreStrings::CoreStrings() : state_(new State) {}

void CoreStrings::queueHostMessage(std::uint32_t view, std::string text) {
    std::lock_guard lock(state_->mu);
    state_->queue.emplace_back(view, std::move(text));
    ++state_->counts.queued;
}

bool CoreStrings::popHostMessage(std::uint32_t& view, std::string& text) {
    std::lock_guard lock(state_->mu);
    if (state_->queue.empty()) return false;
    view = state_->queue.front().first;
    text = std::move(state_->queue.front().second);
    state_->queue.pop_front();
    return true;
}

const char* CoreStrings::handOut(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    std::lock_guard lock(state_->mu);
    state_->out.insert(copy);
    ++state_->counts.handedOut;
    return copy;
}

bool CoreStrings::release(const char* text) {
    {
        std::lock_guard lock(state_->mu);
        // erase gives 0 for an untracked or already released pointer, so a second free of the same
        // text is counted as bad instead of done.
        if (!state_->out.erase(text)) {
            ++state_->counts.bad;
            return false;
        }
        ++state_->counts.released;
    }
    std::free(const_cast<char*>(text));
    return true;
}

std::string CoreStrings::journalToken(const char* text) {
    if (!text) return "null";
    std::lock_guard lock(state_->mu);
    return state_->out.count(text) ? quote(text) : std::string("unknown");
}

CoreStrings::Counts CoreStrings::counts() {
    std::lock_guard lock(state_->mu);
    return state_->counts;
}

void CoreStrings::reset() {
    std::lock_guard lock(state_->mu);
    state_->queue.clear();
    state_->counts = Counts{};
}

}  // namespace ov::standin
