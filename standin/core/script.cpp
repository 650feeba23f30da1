/*
 * Holds per-function-name FIFO queues of scripted results, failures, actions to run during a call,
 * and holds. For each call take pops at most one result and one failure for its name. A hold puts
 * one gate into two queues: waitIfHeld takes it from unmet and blocks on it, and release takes it
 * from closed and opens it, so a release may come before or after the call. clear opens every
 * outstanding gate so no held thread is left blocked. Each thread also keeps its own last error
 * text.
 */
#include "script.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "gate.h"
#include "sync_windows.h"

namespace ov::standin {

struct Script::State {
    ov::slimMutex mu;  // guards the tables
    std::map<std::string, std::deque<Token>, std::less<>> results;
    std::map<std::string, std::deque<std::string>, std::less<>> failures;
    std::map<std::string, std::deque<During>, std::less<>> during;
    // Holds not yet met by a call, and holds not yet released, oldest first.
    std::map<std::string, std::deque<std::shared_ptr<Gate>>, std::less<>> unmet;
    std::map<std::string, std::deque<std::shared_ptr<Gate>>, std::less<>> closed;
};

Script& Script::instance() {
    static Script* script = new Script;
    return *script;
}

Script::Script() : state_(new State) {}

void Script::pushResult(std::string name, Token value) {
    std::lock_guard lock(state_->mu);
    state_->results[std::move(name)].push_back(std::move(value));
}

void Script::pushFailure(std::string name, std::string error) {
    std::lock_guard lock(state_->mu);
    state_->failures[std::move(name)].push_back(std::move(error));
}

void Script::pushDuring(std::string name, std::string kind, std::vector<std::string> args) {
    std::lock_guard lock(state_->mu);
    state_->during[std::move(name)].push_back(During{std::move(kind), std::move(args)});
}

void Script::pushHold(std::string name) {
    // The gate is made before the lock is taken, so the allocation happens outside it.
    auto gate = std::make_shared<Gate>();
    std::lock_guard lock(state_->mu);
    state_->unmet[name].push_back(gate);
    state_->closed[std::move(name)].push_back(std::move(gate));
}

bool Script::release(std::string_view name) {
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard lock(state_->mu);
        auto it = state_->closed.find(name);
        if (it == state_->closed.end() || it->second.empty()) return false;
        gate = std::move(it->second.front());
        it->second.pop_front();
    }
    // Opened after unlocking; the shared_ptr keeps the gate alive while a waiter still holds its
    // own copy.
    gate->release();
    return true;
}

void Script::waitIfHeld(std::string_view name) {
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard lock(state_->mu);
        auto it = state_->unmet.find(name);
        if (it == state_->unmet.end() || it->second.empty()) return;
        gate = std::move(it->second.front());
        it->second.pop_front();
    }
    // Waits without the table lock, so release and clear can still take it meanwhile.
    gate->wait();
}

void Script::clear() {
    std::map<std::string, std::deque<std::shared_ptr<Gate>>, std::less<>> closed;
    {
        std::lock_guard lock(state_->mu);
        state_->results.clear();
        state_->failures.clear();
        state_->during.clear();
        state_->unmet.clear();
        // Swapping moves the unreleased gates out, so they are opened after the lock is dropped;
        // threads already waiting hold their gate and wake here, and clearing unmet means later
        // calls are no longer held.
        closed.swap(state_->closed);
    }
    for (auto& [name, gates] : closed)
        for (auto& gate : gates) gate->release();
}

namespace {

template <class T, class Table>
std::optional<T> popFront(Table& table, std::string_view name) {
    auto it = table.find(name);
    if (it == table.end() || it->second.empty()) return std::nullopt;
    T value = std::move(it->second.front());
    it->second.pop_front();
    return value;
}

}  // namespace

Script::Next Script::take(std::string_view name) {
    std::lock_guard lock(state_->mu);
    // Both queues are popped independently, so a result and a failure scripted for the same name
    // are both used up by one call.
    return {popFront<Token>(state_->results, name), popFront<std::string>(state_->failures, name)};
}

std::optional<Script::During> Script::takeDuring(std::string_view name) {
    std::lock_guard lock(state_->mu);
    return popFront<During>(state_->during, name);
}

namespace {
// thread_local gives each thread its own text, untouched by errors set on other threads.
thread_local std::string threadLastError;
}

void setLastError(std::string text) { threadLastError = std::move(text); }

const std::string& lastError() { return threadLastError; }

}  // namespace ov::standin
