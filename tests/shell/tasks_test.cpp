// The task pool and the restartable one-shot timer.
#include "tasks.h"
#include "timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "manual_timers.h"

namespace {

using namespace std::chrono_literals;

TEST(TaskPool, RunsEveryTaskOnce) {
  ov::taskPool pool;
  constexpr int kTasks = 20000;
  std::vector<std::atomic<int>> runs(kTasks);
  // A counter under a mutex rather than std::latch, whose wait can miss its
  // wake-up in this toolchain's library under load.
  std::mutex mu;
  std::condition_variable allDone;
  int left = kTasks;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(pool.submit([&, i] {
      runs[i]++;
      std::lock_guard lock(mu);
      if (--left == 0) allDone.notify_all();
    }));
  }
  std::unique_lock lock(mu);
  allDone.wait(lock, [&] { return left == 0; });
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(runs[i], 1) << i;
}

// Every resident worker blocked on something that only a later task
// releases: the pool must add workers instead of waiting for ever.
TEST(TaskPool, GrowsWhenEveryWorkerIsBlocked) {
  ov::taskPool pool(ov::taskPool::options{.residentWorkers = 2});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mu;
  std::condition_variable allDone;
  int left = 4;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      released.wait();
      std::lock_guard lock(mu);
      if (--left == 0) allDone.notify_all();
    }));
  }
  ASSERT_TRUE(pool.submit([&] { release.set_value(); }));
  std::unique_lock lock(mu);
  allDone.wait(lock, [&] { return left == 0; });
  EXPECT_GE(pool.workers(), 5u);
}

TEST(TaskPool, ATaskThatThrowsLeavesItsWorkerServing) {
  ov::taskPool pool(ov::taskPool::options{.residentWorkers = 1});
  std::promise<void> ran;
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

// A stop from inside the running function, or while it runs elsewhere, must
// not wait for it: the function may itself be waiting for the stopper.
TEST(OneShot, StopDoesNotWaitForARunThatStarted) {
  ov::oneShot timer;
  std::promise<void> started, mayFinish, finished;
  std::shared_future<void> finish = mayFinish.get_future().share();
  timer.restart(1ms, [&] {
    started.set_value();
    finish.wait();
    finished.set_value();
  });
  started.get_future().wait();
  timer.stop();  // returns while the run still waits
  mayFinish.set_value();
  EXPECT_EQ(finished.get_future().wait_for(30s), std::future_status::ready);
}

TEST(OneShot, SystemTimersRunTheFunctionOnATask) {
  ov::oneShot timer;
  std::promise<void> ran;
  timer.restart(5ms, [&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(30s), std::future_status::ready);
}

}  // namespace
