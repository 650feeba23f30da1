#include "tasks.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace ov {

namespace {
// How often an idle worker yields, looking for a task, before it sleeps.
constexpr int kSpins = 64;

unsigned residentDefault(unsigned asked) {
  if (asked != 0) return asked;
  return std::max(4u, std::thread::hardware_concurrency());
}
}  // namespace

taskPool::taskPool() : taskPool(options{}) {}

// The resident number is worked out once: asking the system for the number of
// processors is a server round trip under Wine.
taskPool::taskPool(options opts) : opts_(opts), resident_(residentDefault(opts.residentWorkers)) {}

taskPool::~taskPool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  queue_.clear();
  wake_.notify_all();
  superWake_.notify_all();
  drained_.wait(lock, [this] { return workers_ == 0 && !supervisorRunning_; });
}

std::size_t taskPool::workers() {
  std::lock_guard lock(mu_);
  return workers_;
}

bool taskPool::addWorker() {
  try {
    std::thread([this] { work(); }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  ++workers_;
  return true;
}

Status taskPool::submit(std::function<void()> task) {
  std::unique_lock lock(mu_);
  if (stopping_) return Error("the task pool is stopping");
  if (!supervisorRunning_) {
    try {
      std::thread([this] { supervise(); }).detach();
      supervisorRunning_ = true;
    } catch (const std::system_error&) {
      // Without a supervisor the pool still runs; it just cannot grow.
    }
  }
  if (workers_ < resident_ && idle_ == 0) addWorker();
  if (workers_ == 0) return Error("no thread could be started for a task");
  queue_.push_back(std::move(task));
  queued_.store(queue_.size(), std::memory_order_relaxed);
  // Waking a thread is the dearest part of a task under Wine (a server round
  // trip): wake an idle worker only when none is already on its way to the
  // queue, and the sleeping supervisor only when no idle worker is left to
  // take the task (then every worker may be blocked).
  if (idle_ > wakesPending_) {
    ++wakesPending_;
    wake_.notify_one();
  } else if (supervisorAsleep_) {
    superWake_.notify_one();
  }
  return {};
}

void taskPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (queue_.empty() && !stopping_) {
      // Under a stream of tasks the next one is usually a few microseconds
      // away: look for it a little before sleeping, so that the submitter
      // need not pay for a wake-up (a system call and a reschedule).
      lock.unlock();
      for (int spin = 0; spin < kSpins && queued_.load(std::memory_order_relaxed) == 0; ++spin) {
        std::this_thread::yield();
      }
      lock.lock();
      if (!queue_.empty() || stopping_) continue;
      ++idle_;
      bool woke = wake_.wait_for(lock, opts_.idleExit, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (wakesPending_ > 0) --wakesPending_;
      if (!woke && workers_ > resident_) break;
      if (!woke) continue;
    }
    if (stopping_) break;
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    queued_.store(queue_.size(), std::memory_order_relaxed);
    ++taken_;
    lock.unlock();
    // A task's failure must not take the worker (and the process) down.
    try {
      task();
    } catch (...) {
    }
    task = nullptr;  // its captures go before the lock is taken again
    lock.lock();
  }
  --workers_;
  drained_.notify_all();
}

void taskPool::supervise() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    if (queue_.empty()) {
      supervisorAsleep_ = true;
      superWake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      supervisorAsleep_ = false;
      continue;
    }
    unsigned long long mark = taken_;
    superWake_.wait_for(lock, opts_.starvedAfter, [this] { return stopping_; });
    if (stopping_) break;
    // Queued work that nobody took for a whole spell: every worker is blocked.
    if (!queue_.empty() && taken_ == mark && idle_ == 0) addWorker();
  }
  supervisorRunning_ = false;
  drained_.notify_all();
}

taskPool& tasks() {
  static taskPool* const pool = new taskPool();
  return *pool;
}

Status startTask(std::function<void()> task) { return tasks().submit(std::move(task)); }

}  // namespace ov
