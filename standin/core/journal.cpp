/*
 * Keeps each journal line in memory and counts lines per function name, the text before the first
 * tab, so waitFor can block until a name reaches a count. One mutex guards lines, counts and the
 * optional file; record notifies the condition after each line.
 */
#include "journal.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "sync_windows.h"

namespace ov::standin {

struct Journal::State {
    mutable ov::slimMutex mu;  // guards everything below
    mutable ov::slimCondition changed;
    std::vector<std::string> lines;
    // std::less<> lets waitFor look a name up as a string_view without building a string.
    std::map<std::string, std::size_t, std::less<>> counts;
    std::FILE* file = nullptr;
};

Journal& Journal::instance() {
    // Never destroyed: calls may still arrive from other threads while the
    // process exits.
    static Journal* journal = new Journal;
    return *journal;
}

Journal::Journal() : state_(new State) {
    if (const wchar_t* path = _wgetenv(L"OV_STANDIN_JOURNAL"); path && *path) {
        // Appending keeps earlier runs' lines; if the open fails, file stays null and lines are
        // kept only in memory.
        state_->file = _wfopen(path, L"ab");
    }
}

void Journal::record(std::string line) {
    std::lock_guard lock(state_->mu);
    if (state_->file) {
        std::fwrite(line.data(), 1, line.size(), state_->file);
        std::fputc('\n', state_->file);
        // Flushed per line, so the file is complete up to the last call even if the process ends
        // abruptly.
        std::fflush(state_->file);
    }
    // A line without a tab is counted under its whole text.
    ++state_->counts[line.substr(0, line.find('\t'))];
    state_->lines.push_back(std::move(line));
    state_->changed.notify_all();
}

std::vector<std::string> Journal::lines() const {
    std::lock_guard lock(state_->mu);
    return state_->lines;
}

void Journal::clear() {
    std::lock_guard lock(state_->mu);
    state_->lines.clear();
    // Only memory is cleared; lines already written to the file stay.
    state_->counts.clear();
}

bool Journal::waitFor(std::string_view name, std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mu);
    return state_->changed.wait_for(lock, limit, [&] {
        auto it = state_->counts.find(name);
        return it != state_->counts.end() && it->second >= count;
    });
}

}  // namespace ov::standin
