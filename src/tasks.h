#pragma once

// The process's one pool of tasks. "Start a task" everywhere in the shell
// means handing a function to this pool and returning at once; the caller
// never waits for it.
//
// Tasks are cheap (a page message is one, its command another), so they share
// a few threads instead of getting one each. Some tasks block for long (a run
// of the registry tool, a hand-off connection of up to 3 s): a supervisor adds
// a worker whenever queued tasks have waited a while and no worker has taken
// one, so blocked workers never starve the rest. Workers beyond the resident
// number leave after a spell of idleness.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "electrobun/error.h"

namespace ov {

class taskPool {
 public:
  struct options {
    unsigned residentWorkers = 0;  // 0: the number of processors, at least 4
    // How long queued tasks may wait without any being taken before a worker
    // is added.
    std::chrono::milliseconds starvedAfter{20};
    // How long a worker above the resident number waits for work before it
    // leaves.
    std::chrono::milliseconds idleExit{10000};
  };

  taskPool();
  explicit taskPool(options opts);
  // Tasks still queued are dropped; workers finish the task in hand and
  // leave. Returns once every thread of the pool has ended, not merely left
  // its loop: a thread still ending when the process exits can hang the exit
  // under Wine.
  ~taskPool();
  taskPool(const taskPool&) = delete;
  taskPool& operator=(const taskPool&) = delete;

  // Queues the task. Fails only when the pool has no worker and none can be
  // started.
  Status submit(std::function<void()> task);

  // Workers alive now (for tests and the benchmark).
  std::size_t workers();

 private:
  // Everything the pool's threads use lives here, held by them as well as by
  // the pool: a thread's last unlock can come after the pool object is gone.
  struct state;
  std::shared_ptr<state> s_;
};

// The process's pool, made on first use and never destroyed (tasks may still
// run while the process exits).
taskPool& tasks();

// Starts a task on the process's pool. Fails only when no thread can be had.
Status startTask(std::function<void()> task);

// Tasks that run one at a time, in the order they were handed over, each on
// the process's pool; handing one over never waits. For events of one source
// whose handling must not overtake each other.
class orderedTasks {
 public:
  // The pool must outlive the tasks handed over (the process's pool does).
  explicit orderedTasks(taskPool& pool = tasks());
  // Fails only when no thread can be had; the task is dropped then.
  Status post(std::function<void()> task);
  // Tasks handed over and not started yet (for tests).
  std::size_t waiting();

 private:
  // Shared with the running drain, which can outlive the owner.
  struct state;
  std::shared_ptr<state> s_;
};

}  // namespace ov
