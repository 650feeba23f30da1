#include "tasks.h"

#include <algorithm>
#include <exception>
#include <deque>
#include <list>
#include <system_error>
#include <utility>

#include "sync_windows.h"

namespace ov {

namespace {
// How often an idle worker yields, looking for a task, before it sleeps.
constexpr int kSpins = 64;

unsigned residentDefault(unsigned asked) {
  if (asked != 0) return asked;
  return std::max(4u, std::thread::hardware_concurrency());
}
}  // namespace

struct taskPool::state {
  state(options o) : opts(o), resident(residentDefault(o.residentWorkers)) {}

  const options opts;
  // Worked out once: asking the system for the number of processors is a
  // server round trip under Wine.
  const std::size_t resident;  // workers kept even when idle

  slimMutex mu;               // guards every field below
  slimCondition wake;         // workers wait here for tasks
  slimCondition superWake;    // the supervisor waits here for queued tasks
  slimCondition drained;      // the pool's destructor waits here for the threads to leave
  std::deque<std::function<void()>> queue;
  std::atomic<std::size_t> queued{0};  // queue.size(), readable without the lock
  std::size_t workers = 0;
  std::size_t idle = 0;
  std::size_t wakesPending = 0;       // idle workers notified that have not woken yet
  unsigned long long taken = 0;       // tasks taken so far, the supervisor's progress mark
  bool stopping = false;
  bool supervisorRunning = false;
  bool supervisorAsleep = false;      // waiting for a queue that is not empty
  // Every thread started and not yet joined, so that the pool's destructor
  // can wait for each to end. A worker that leaves for idleness takes the
  // place of the one that left before it, and joins that one.
  std::thread supervisor;
  std::list<std::thread> working;
  std::thread leftIdle;

  // Starts one more worker; caller holds mu. False when no thread could be had.
  static bool addWorker(const std::shared_ptr<state>& s);
  static void work(std::shared_ptr<state> s, std::list<std::thread>::iterator self);
  static void supervise(std::shared_ptr<state> s);
};

taskPool::taskPool() : taskPool(options{}) {}

taskPool::taskPool(options opts) : s_(std::make_shared<state>(opts)) {}

taskPool::~taskPool() {
  std::list<std::thread> threads;
  {
    std::unique_lock lock(s_->mu);
    s_->stopping = true;
    s_->queue.clear();
    s_->queued = 0;
    s_->wake.notify_all();
    s_->superWake.notify_all();
    s_->drained.wait(lock, [this] { return s_->workers == 0 && !s_->supervisorRunning; });
    threads.swap(s_->working);
    threads.push_back(std::move(s_->supervisor));
    threads.push_back(std::move(s_->leftIdle));
  }
  // Leaving their loops is not the end of the threads: each still has its
  // exit to run. Under Wine a process exit that lands in the middle of one
  // can hang until Wine kills the process with a failing status: the exit
  // stops the other threads with a signal, and a thread stopped while its
  // exit holds the system loader's lock (the first thread exit of a process
  // loads the unwinder) leaves that lock held for ever.
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
}

std::size_t taskPool::workers() {
  std::lock_guard lock(s_->mu);
  return s_->workers;
}

bool taskPool::state::addWorker(const std::shared_ptr<state>& s) {
  auto self = s->working.emplace(s->working.end());
  try {
    // The worker looks at its entry only under mu, which the caller holds.
    *self = std::thread([s, self] { work(s, self); });
  } catch (const std::system_error&) {
    s->working.erase(self);
    return false;
  }
  ++s->workers;
  return true;
}

Status taskPool::submit(std::function<void()> task) {
  state& s = *s_;
  std::unique_lock lock(s.mu);
  if (s.stopping) return Error("the task pool is stopping");
  if (!s.supervisorRunning) {
    try {
      s.supervisor = std::thread([p = s_] { state::supervise(p); });
      s.supervisorRunning = true;
    } catch (const std::system_error&) {
      // Without a supervisor the pool still runs; it just cannot grow.
    }
  }
  if (s.workers < s.resident && s.idle == 0) state::addWorker(s_);
  if (s.workers == 0) return Error("no thread could be started for a task");
  s.queue.push_back(std::move(task));
  s.queued.store(s.queue.size(), std::memory_order_relaxed);
  // Waking a thread is the dearest part of a task under Wine (a server round
  // trip): wake an idle worker only when none is already on its way to the
  // queue, and the sleeping supervisor only when no idle worker is left to
  // take the task (then every worker may be blocked).
  if (s.idle > s.wakesPending) {
    ++s.wakesPending;
    s.wake.notify_one();
  } else if (s.supervisorAsleep) {
    s.superWake.notify_one();
  }
  return {};
}

void taskPool::state::work(std::shared_ptr<state> p, std::list<std::thread>::iterator self) {
  state& s = *p;
  std::thread previous;  // the worker that left for idleness before this one
  std::unique_lock lock(s.mu);
  for (;;) {
    if (s.queue.empty() && !s.stopping) {
      // Under a stream of tasks the next one is usually a few microseconds
      // away: look for it a little before sleeping, so that the submitter
      // need not pay for a wake-up (a system call and a reschedule).
      lock.unlock();
      for (int spin = 0; spin < kSpins && s.queued.load(std::memory_order_relaxed) == 0; ++spin) {
        std::this_thread::yield();
      }
      lock.lock();
      if (!s.queue.empty() || s.stopping) continue;
      ++s.idle;
      bool woke = s.wake.wait_for(lock, s.opts.idleExit, [&s] { return !s.queue.empty() || s.stopping; });
      --s.idle;
      if (s.wakesPending > 0) --s.wakesPending;
      if (!woke && s.workers > s.resident) {
        previous = std::exchange(s.leftIdle, std::move(*self));
        s.working.erase(self);
        break;
      }
      if (!woke) continue;
    }
    if (s.stopping) break;
    std::function<void()> task = std::move(s.queue.front());
    s.queue.pop_front();
    s.queued.store(s.queue.size(), std::memory_order_relaxed);
    ++s.taken;
    lock.unlock();
    // A task's failure must not take the worker (and the process) down.
    try {
      task();
    } catch (...) {
    }
    task = nullptr;  // its captures go before the lock is taken again
    lock.lock();
  }
  --s.workers;
  s.drained.notify_all();
  lock.unlock();
  if (previous.joinable()) previous.join();
}

void taskPool::state::supervise(std::shared_ptr<state> p) {
  state& s = *p;
  std::unique_lock lock(s.mu);
  while (!s.stopping) {
    if (s.queue.empty()) {
      s.supervisorAsleep = true;
      s.superWake.wait(lock, [&s] { return !s.queue.empty() || s.stopping; });
      s.supervisorAsleep = false;
      continue;
    }
    unsigned long long mark = s.taken;
    s.superWake.wait_for(lock, s.opts.starvedAfter, [&s] { return s.stopping; });
    if (s.stopping) break;
    // Queued work that nobody took for a whole spell: every worker is blocked.
    if (!s.queue.empty() && s.taken == mark && s.idle == 0) addWorker(p);
  }
  s.supervisorRunning = false;
  s.drained.notify_all();
}

taskPool& tasks() {
  static taskPool* const pool = new taskPool();
  return *pool;
}

Status startTask(std::function<void()> task) { return tasks().submit(std::move(task)); }

struct orderedTasks::state {
  explicit state(taskPool& p) : pool(p) {}

  taskPool& pool;
  std::mutex mu;  // guards queue and draining
  std::deque<std::function<void()>> queue;
  // A task of the pool runs the queue. While it is false the queue is empty:
  // the post that sets it has its own task first in the queue.
  bool draining = false;

  // A failure to start is reported as one, never thrown: the caller's
  // clean-up must run.
  static Status startDrain(const std::shared_ptr<state>& s) {
    try {
      return s->pool.submit([s] { drain(s); });
    } catch (const std::exception& e) {
      return Error(e.what());
    }
  }

  static void drain(const std::shared_ptr<state>& s) {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(s->mu);
        if (s->queue.empty()) {
          s->draining = false;
          return;
        }
        task = std::move(s->queue.front());
        s->queue.pop_front();
      }
      // A task that throws is dropped; those after it still run.
      try {
        task();
      } catch (...) {
      }
    }
  }
};

orderedTasks::orderedTasks(taskPool& pool) : s_(std::make_shared<state>(pool)) {}

std::size_t orderedTasks::waiting() {
  std::lock_guard lock(s_->mu);
  return s_->queue.size();
}

Status orderedTasks::post(std::function<void()> task) {
  {
    std::lock_guard lock(s_->mu);
    s_->queue.push_back(std::move(task));
    if (s_->draining) return {};
    s_->draining = true;
  }
  Status started = state::startDrain(s_);
  if (started) return started;
  // Posts that came meanwhile found the drain started and reported success:
  // their tasks stay, and get one more try at a drain. Dropped tasks go
  // outside the lock: their captures may do anything as they go.
  std::function<void()> own;
  bool others = false;
  {
    std::lock_guard lock(s_->mu);
    own = std::move(s_->queue.front());
    s_->queue.pop_front();
    others = !s_->queue.empty();
    if (!others) s_->draining = false;
  }
  if (others && !state::startDrain(s_)) {
    // No thread can be had: nobody would ever run them.
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(s_->mu);
      dropped.swap(s_->queue);
      s_->draining = false;
    }
  }
  return started;
}

}  // namespace ov
