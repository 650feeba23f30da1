/*
 * Holds the display reports that getPrimaryDisplay and getAllDisplays return: either built-in JSON
 * defaults or scripted texts copied into a deque that is only appended to. set replaces both
 * answers, and a null token gives nullptr. reset points back at the defaults without dropping kept
 * copies, so every pointer returned stays valid. While an answer is still the default, a report
 * from the visible mode takes its place.
 */
#include "displays.h"

#include <deque>
#include <mutex>
#include <string>

#include "visible.h"

namespace ov::standin {

namespace {

// One 1920x1080 display with a 40 pixel taskbar at the bottom.
constexpr const char* kDefaultPrimary =
    R"({"id":1,"bounds":{"x":0,"y":0,"width":1920,"height":1080},)"
    R"("workArea":{"x":0,"y":0,"width":1920,"height":1040},"scaleFactor":1,"isPrimary":true})";
constexpr const char* kDefaultAll =
    R"([{"id":1,"bounds":{"x":0,"y":0,"width":1920,"height":1080},)"
    R"("workArea":{"x":0,"y":0,"width":1920,"height":1040},"scaleFactor":1,"isPrimary":true}])";

}  // namespace

struct Displays::State {
    std::mutex mu;  // guards everything below
    std::deque<std::string> kept;  // never shrinks
    const char* primary = kDefaultPrimary;
    const char* all = kDefaultAll;

    // Deque push_back does not move existing elements, so earlier c_str pointers stay valid.
    const char* keep(const Token& token) {
        if (token.isNull) return nullptr;
        kept.push_back(token.text);
        return kept.back().c_str();
    }
};

Displays& Displays::instance() {
    static Displays* displays = new Displays;
    return *displays;
}

Displays::Displays() : state_(new State) {}

void Displays::set(const Token& primary, const Token& all) {
    std::lock_guard lock(state_->mu);
    state_->primary = state_->keep(primary);
    state_->all = state_->keep(all);
}

void Displays::reset() {
    std::lock_guard lock(state_->mu);
    state_->primary = kDefaultPrimary;
    state_->all = kDefaultAll;
}

const char* Displays::keep(const Token& text) {
    std::lock_guard lock(state_->mu);
    return state_->keep(text);
}

// In the visible mode the defaults are the real monitors.
const char* Displays::primary() {
    const char* real = visible::primaryDisplay();
    std::lock_guard lock(state_->mu);
    // Compares pointers, not text, so a scripted text equal to the default still wins over the
    // real monitors.
    return real && state_->primary == kDefaultPrimary ? real : state_->primary;
}

const char* Displays::all() {
    const char* real = visible::allDisplays();
    std::lock_guard lock(state_->mu);
    return real && state_->all == kDefaultAll ? real : state_->all;
}

}  // namespace ov::standin
