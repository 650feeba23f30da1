#include "timer.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "tasks.h"

namespace ov {

namespace {

class systemTimerService final : public timerService {
 public:
  ticket schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    // Marked only once the thread exists: when it cannot be started the
    // failure reaches this caller, and the next schedule tries again.
    if (!started_) {
      std::thread([this] { loop(); }).detach();
      started_ = true;
    }
    ticket t = ++last_;
    auto due = std::chrono::steady_clock::now() + delay;
    auto it = byDue_.emplace(due, entry{t, std::move(fn)});
    byTicket_[t] = it;
    wake_.notify_one();
    return t;
  }

  void cancel(ticket t) override {
    std::lock_guard lock(mu_);
    auto it = byTicket_.find(t);
    if (it == byTicket_.end()) return;
    byDue_.erase(it->second);
    byTicket_.erase(it);
  }

 private:
  struct entry {
    ticket t;
    std::function<void()> fn;
  };
  using dueMap = std::multimap<std::chrono::steady_clock::time_point, entry>;

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (byDue_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto first = byDue_.begin();
      if (std::chrono::steady_clock::now() < first->first) {
        wake_.wait_until(lock, first->first);
        continue;
      }
      std::function<void()> fn = std::move(first->second.fn);
      byTicket_.erase(first->second.t);
      byDue_.erase(first);
      lock.unlock();
      (void)startTask(std::move(fn));
      lock.lock();
    }
  }

  std::mutex mu_;  // guards every field below
  std::condition_variable wake_;
  dueMap byDue_;
  std::map<ticket, dueMap::iterator> byTicket_;
  ticket last_ = 0;
  bool started_ = false;
};

}  // namespace

timerService& systemTimers() {
  static auto* const service = new systemTimerService();
  return *service;
}

// One scheduled run. Whoever claims it first decides it: the run itself (it
// goes ahead) or a stop or restart (it never will). A restart racing another
// may cancel a ticket that is not scheduled yet; the claim still holds.
struct oneShot::run {
  std::atomic<timerService::ticket> t{0};
  std::atomic<bool> claimed{false};
};

void oneShot::restart(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto next = std::make_shared<run>();
  std::shared_ptr<run> previous;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(current_, next);
  }
  if (previous && !previous->claimed.exchange(true)) service_.cancel(previous->t);
  try {
    next->t = service_.schedule(delay, [next, fn = std::move(fn)] {
      if (next->claimed.exchange(true)) return;
      fn();
    });
  } catch (...) {
    // Never scheduled: claimed, so that the timer is left stopped instead of
    // claiming a run that will never come.
    next->claimed = true;
    throw;
  }
}

void oneShot::stop() {
  std::shared_ptr<run> previous;
  {
    std::lock_guard lock(mu_);
    previous = std::exchange(current_, nullptr);
  }
  if (previous && !previous->claimed.exchange(true)) service_.cancel(previous->t);
}

bool oneShot::pending() {
  std::lock_guard lock(mu_);
  return current_ && !current_->claimed;
}

}  // namespace ov
