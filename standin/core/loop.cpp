#include "loop.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "gate.h"
#include "threads.h"
#include "visible.h"

namespace ov::standin {

struct Loop::State {
    mutable std::mutex mu;  // guards everything below
    std::condition_variable wake;
    std::condition_variable runningChanged;
    std::deque<std::function<void()>> work;
    bool running = false;
    bool stopRequested = false;
    std::thread::id loopThread;
    Info info;
    // The visible mode's message pump, waited on instead of `wake` so that
    // windows get their messages; woken after each hand-over and stop.
    visible::Waiter* waiter = nullptr;

    void notify() {
        wake.notify_all();
        if (waiter) waiter->wake();
    }

    // Runs the work handed over so far, outside the lock; the caller holds it.
    void drainWork(std::unique_lock<std::mutex>& lock) {
        while (!work.empty()) {
            auto next = std::move(work.front());
            work.pop_front();
            lock.unlock();
            next();
            next = nullptr;  // its captures go before the lock is taken again
            lock.lock();
        }
    }
};

Loop& Loop::instance() {
    static Loop* loop = new Loop;
    return *loop;
}

Loop::Loop() : state_(new State) {}

std::int32_t Loop::run(std::int32_t status) {
    const bool first = onFirstThread();
    visible::Waiter* waiter = visible::waiter();
    std::unique_lock lock(state_->mu);
    state_->waiter = waiter;
    state_->running = true;
    state_->loopThread = std::this_thread::get_id();
    ++state_->info.runs;
    state_->info.thread = currentThreadId();
    state_->info.firstThread = first;
    state_->runningChanged.notify_all();
    for (;;) {
        auto ready = [&] { return !state_->work.empty() || state_->stopRequested; };
        if (waiter) {
            while (!ready()) {
                lock.unlock();
                waiter->wait();
                lock.lock();
            }
        } else {
            state_->wake.wait(lock, ready);
        }
        // Work handed over before the stop still runs, so no raiser waits forever.
        state_->drainWork(lock);
        if (state_->stopRequested) break;
    }
    state_->stopRequested = false;
    state_->running = false;
    state_->loopThread = {};
    state_->waiter = nullptr;
    return status;
}

bool Loop::waitRunning(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mu);
    return state_->runningChanged.wait_for(lock, limit, [&] { return state_->running; });
}

void Loop::stop() {
    std::lock_guard lock(state_->mu);
    state_->stopRequested = true;
    state_->notify();
}

void Loop::stopIfRunning() {
    std::lock_guard lock(state_->mu);
    if (!state_->running) return;
    state_->stopRequested = true;
    state_->notify();
}

void Loop::forgetPendingStop() {
    std::lock_guard lock(state_->mu);
    if (!state_->running) state_->stopRequested = false;
}

void Loop::runOnLoop(const std::function<void()>& work) {
    std::shared_ptr<Gate> completion;
    {
        std::lock_guard lock(state_->mu);
        if (state_->running && state_->loopThread != std::this_thread::get_id()) {
            // The queued work shares the gate: the loop thread may still be
            // releasing it when this caller has woken and returned.
            // `work` is the caller's, who waits until it has run.
            completion = std::make_shared<Gate>();
            state_->work.push_back([&work, completion] {
                work();
                completion->release();
            });
            state_->notify();
        }
    }
    if (completion) {
        completion->wait();
    } else {
        work();
    }
}

void Loop::post(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mu);
        if (state_->running && state_->loopThread != std::this_thread::get_id()) {
            state_->work.push_back(std::move(work));
            state_->notify();
            return;
        }
    }
    work();
}

void Loop::runPending() {
    std::unique_lock lock(state_->mu);
    if (!state_->running || state_->loopThread != std::this_thread::get_id()) return;
    state_->drainWork(lock);
}

Loop::Info Loop::info() const {
    std::lock_guard lock(state_->mu);
    Info info = state_->info;
    info.running = state_->running;
    info.stopPending = state_->stopRequested;
    return info;
}

}  // namespace ov::standin
