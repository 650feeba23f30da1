// A timer service whose clock the test moves: due functions run on the
// caller's thread inside advance(), in the order they fall due.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "timer.h"

namespace ov::test {

class ManualTimers final : public ov::timerService {
public:
    ticket schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        std::lock_guard lock(mu_);
        ticket t = ++last_;
        due_.emplace(t, entry{now_ + delay, std::move(fn)});
        return t;
    }
    void cancel(ticket t) override {
        std::lock_guard lock(mu_);
        due_.erase(t);
    }

    // Moves the clock forward, running every function that falls due.
    void advance(std::chrono::milliseconds by) {
        std::chrono::milliseconds until;
        {
            std::lock_guard lock(mu_);
            until = now_ + by;
        }
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mu_);
                auto next = due_.end();
                for (auto it = due_.begin(); it != due_.end(); ++it) {
                    if (it->second.at <= until && (next == due_.end() || it->second.at < next->second.at)) next = it;
                }
                if (next == due_.end()) {
                    // A run that advanced the clock itself may have moved it past until.
                    now_ = std::max(now_, until);
                    return;
                }
                now_ = next->second.at;
                fn = std::move(next->second.fn);
                due_.erase(next);
            }
            fn();
        }
    }

    // Scheduled runs that have not fallen due.
    std::size_t scheduled() {
        std::lock_guard lock(mu_);
        return due_.size();
    }

private:
    struct entry {
        std::chrono::milliseconds at;
        std::function<void()> fn;
    };
    std::mutex mu_;
    std::chrono::milliseconds now_{0};
    ticket last_ = 0;
    std::map<ticket, entry> due_;
};

}  // namespace ov::test
