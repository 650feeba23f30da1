// The task pool and the restartable one-shot timer.
#include "tasks.h"
#include "timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "manual_timers.h"

namespace {

using namespace std::chrono_literals;

// What std::latch does. Not std::latch itself: this toolchain's library waits
// for it (and for std::counting_semaphore and atomic waits) by checking the
// count outside the mutex that its wake-up takes no part in, so a count_down
// that lands between the check and the wait is lost and the waiter sleeps for
// ever.
class countdown {
 public:
  explicit countdown(int count) : count_(count) {}
  void count_down() {
    std::lock_guard lock(mu_);
    if (--count_ == 0) zero_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    zero_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mu_;  // guards count_
  std::condition_variable zero_;
  int count_;
};

// What the pool's tasks signal is declared before the pool, so that the
// pool's destructor has waited for every worker before it goes.

TEST(TaskPool, RunsEveryTaskOnce) {
  constexpr int kTasks = 20000;
  std::vector<std::atomic<int>> runs(kTasks);
  countdown done(kTasks);
  ov::taskPool pool;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(pool.submit([&, i] {
      runs[i]++;
      done.count_down();
    }));
  }
  done.wait();
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(runs[i], 1) << i;
}

// Every resident worker blocked on something that only a later task
// releases: the pool must add workers instead of waiting for ever.
TEST(TaskPool, GrowsWhenEveryWorkerIsBlocked) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  countdown blockedDone(4);
  ov::taskPool pool(ov::taskPool::options{.residentWorkers = 2});
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      released.wait();
      blockedDone.count_down();
    }));
  }
  ASSERT_TRUE(pool.submit([&] { release.set_value(); }));
  blockedDone.wait();
  EXPECT_GE(pool.workers(), 5u);
}

TEST(TaskPool, ATaskThatThrowsLeavesItsWorkerServing) {
  std::promise<void> ran;
  ov::taskPool pool(ov::taskPool::options{.residentWorkers = 1});
  ASSERT_TRUE(pool.submit([] { throw 1; }));
  ASSERT_TRUE(pool.submit([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
}

TEST(OneShot, RunsOnceAfterTheLastRestart) {
  ov::test::ManualTimers clock;
  ov::oneShot timer(clock);
  int runs = 0;
  timer.restart(500ms, [&] { ++runs; });
  clock.advance(300ms);
  timer.restart(500ms, [&] { ++runs; });
  clock.advance(499ms);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(timer.pending());
  clock.advance(1ms);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(timer.pending());
  clock.advance(10s);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(clock.scheduled(), 0u);
}

TEST(OneShot, StopDropsThePendingRun) {
  ov::test::ManualTimers clock;
  ov::oneShot timer(clock);
  int runs = 0;
  timer.restart(250ms, [&] { ++runs; });
  timer.stop();
  EXPECT_FALSE(timer.pending());
  clock.advance(1s);
  EXPECT_EQ(runs, 0);
}

// The system timers run functions on the process's pool, which is never
// destroyed: what a run signals is owned by the run too, since it may still be
// inside set_value when the test has seen the signal and ended.

// A stop from inside the running function, or while it runs elsewhere, must
// not wait for it: the function may itself be waiting for the stopper.
TEST(OneShot, StopDoesNotWaitForARunThatStarted) {
  struct steps {
    std::promise<void> started, mayFinish, finished;
  };
  auto s = std::make_shared<steps>();
  std::shared_future<void> finish = s->mayFinish.get_future().share();
  ov::oneShot timer;
  timer.restart(1ms, [s, finish] {
    s->started.set_value();
    finish.wait();
    s->finished.set_value();
  });
  s->started.get_future().wait();
  timer.stop();  // returns while the run still waits
  s->mayFinish.set_value();
  EXPECT_EQ(s->finished.get_future().wait_for(30s), std::future_status::ready);
}

TEST(OneShot, SystemTimersRunTheFunctionOnATask) {
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> done = ran->get_future();
  ov::oneShot timer;
  timer.restart(5ms, [ran] { ran->set_value(); });
  EXPECT_EQ(done.wait_for(30s), std::future_status::ready);
}

}  // namespace
