// The task pool and the restartable one-shot timer.
#include "tasks.h"
#include "timer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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

// Watching threads end.
//
// A thread has ended when its handle is signalled, after the last step of its
// exit: the program's thread-exit callbacks, run under the system loader's
// lock. holdAtExit is placed after the C runtime's and the threading
// library's callbacks (the linker orders the .CRT$XL? sections by name), so a
// thread it holds has nothing of its exit left but the end itself.
//
// While a threadWatch is watching, every thread that starts in the program is
// watched: it gets a handle of its own and is held at that last step for a
// while. A watched thread that called exitProbe::arm also tells when its exit
// begins, from a thread_local's destructor: that runs early in the exit and
// outside the loader lock, so a thread held at the end does not delay it.
// Until destructionBegins, a watched thread whose exit begins while another one
// is in its exit and has not ended counts as an overlap.
//
// Every lock here is a system one: the exit callback runs after the C runtime
// has let go of the thread.

constexpr DWORD kHoldAtExitMs = 200;
constexpr std::size_t kMaxWatched = 256;

struct watchedThread {
  DWORD id = 0;
  HANDLE handle = nullptr;
  bool exiting = false;
};

struct watchState {
  SRWLOCK lock = SRWLOCK_INIT;  // guards every field below
  CONDITION_VARIABLE exitShown = CONDITION_VARIABLE_INIT;
  unsigned long exitsShown = 0;  // exits of any thread, and exit probes
  bool watching = false;
  bool destroying = false;
  int overlaps = 0;
  std::size_t count = 0;
  watchedThread threads[kMaxWatched];
};
constinit watchState watch;

class watchLock {
 public:
  watchLock() { AcquireSRWLockExclusive(&watch.lock); }
  ~watchLock() { ReleaseSRWLockExclusive(&watch.lock); }
  watchLock(const watchLock&) = delete;
  watchLock& operator=(const watchLock&) = delete;
};

// Thread ids are reused: the latest entry is the live thread's.
watchedThread* findWatchedLocked(DWORD id) {
  for (std::size_t i = watch.count; i-- > 0;) {
    if (watch.threads[i].id == id) return &watch.threads[i];
  }
  return nullptr;
}

void exitShowsLocked() {
  ++watch.exitsShown;
  WakeAllConditionVariable(&watch.exitShown);
}

void exitBeginsLocked(watchedThread& self, bool lookForOverlaps) {
  if (self.exiting) return;
  self.exiting = true;
  if (!lookForOverlaps || watch.destroying) return;
  for (std::size_t i = 0; i < watch.count; ++i) {
    const watchedThread& other = watch.threads[i];
    if (&other != &self && other.exiting && WaitForSingleObject(other.handle, 0) != WAIT_OBJECT_0) ++watch.overlaps;
  }
}

void NTAPI holdAtExit(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) {
    watchLock lock;
    HANDLE self = nullptr;
    if (watch.watching && watch.count < kMaxWatched &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0)) {
      watch.threads[watch.count++] = {GetCurrentThreadId(), self, false};
    }
  } else if (reason == DLL_THREAD_DETACH) {
    bool hold = false;
    {
      watchLock lock;
      if (watchedThread* self = findWatchedLocked(GetCurrentThreadId())) {
        exitBeginsLocked(*self, false);
        hold = true;
      }
      exitShowsLocked();
    }
    if (hold) Sleep(kHoldAtExitMs);
  }
}

// The section puts the callback in the program's list; "used" keeps the
// compiler from dropping it, and the reference to the list's directory keeps
// the linker from leaving the list out.
extern "C" const IMAGE_TLS_DIRECTORY _tls_used;
[[gnu::used, gnu::section(".CRT$XLY")]] const PIMAGE_TLS_CALLBACK holdAtExitEntry = holdAtExit;
[[gnu::used]] const void* const tlsDirectoryInUse = &_tls_used;

class exitProbe {
 public:
  static void arm() { probe.armed_ = true; }
  ~exitProbe() {
    if (!armed_) return;
    watchLock lock;
    if (watchedThread* self = findWatchedLocked(GetCurrentThreadId())) exitBeginsLocked(*self, true);
    exitShowsLocked();
  }

 private:
  static thread_local exitProbe probe;
  bool armed_ = false;
};
thread_local exitProbe exitProbe::probe;

class threadWatch {
 public:
  threadWatch() {
    watchLock lock;
    watch.watching = true;
    watch.destroying = false;
    watch.overlaps = 0;
  }
  // Lets every watched thread end first: one still ending when the program
  // exits can hang the exit.
  ~threadWatch() {
    stopWatchingNewThreads();
    waitForEnds(false);
    watchLock lock;
    for (std::size_t i = 0; i < watch.count; ++i) CloseHandle(watch.threads[i].handle);
    watch.count = 0;
  }
  threadWatch(const threadWatch&) = delete;
  threadWatch& operator=(const threadWatch&) = delete;

  // Threads started from now on are not watched. GoogleTest starts one that
  // lives as long as the program when an assertion fails.
  void stopWatchingNewThreads() {
    watchLock lock;
    watch.watching = false;
  }

  // Waits until done() holds, looking again each time a thread's exit shows.
  // False after a minute.
  template <class Pred>
  bool waitUntilAnExitShows(Pred done) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    for (;;) {
      unsigned long seen;
      {
        watchLock lock;
        seen = watch.exitsShown;
      }
      if (done()) return true;
      watchLock lock;
      while (watch.exitsShown == seen) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        SleepConditionVariableSRW(&watch.exitShown, &watch.lock, static_cast<DWORD>(deadline - now), 0);
      }
    }
  }

  // Waits for the watched threads whose exits began (every watched thread
  // when onlyExiting is false) to end. False after a minute.
  bool waitForEnds(bool onlyExiting = true) {
    std::vector<HANDLE> handles;
    {
      watchLock lock;
      for (std::size_t i = 0; i < watch.count; ++i) {
        if (!onlyExiting || watch.threads[i].exiting) handles.push_back(watch.threads[i].handle);
      }
    }
    const ULONGLONG deadline = GetTickCount64() + 60000;
    for (HANDLE h : handles) {
      ULONGLONG now = GetTickCount64();
      if (WaitForSingleObject(h, now < deadline ? static_cast<DWORD>(deadline - now) : 0) != WAIT_OBJECT_0) return false;
    }
    return true;
  }

  // From now on watched threads may be ending at the same time.
  void destructionBegins() {
    watchLock lock;
    watch.destroying = true;
  }

  std::size_t watched() {
    watchLock lock;
    return watch.count;
  }
  std::size_t notEnded() {
    watchLock lock;
    std::size_t n = 0;
    for (std::size_t i = 0; i < watch.count; ++i) {
      if (WaitForSingleObject(watch.threads[i].handle, 0) != WAIT_OBJECT_0) ++n;
    }
    return n;
  }
  int overlaps() {
    watchLock lock;
    return watch.overlaps;
  }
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

// The destructor returns only once every thread of the pool has ended, not
// merely left its loop: with one resident worker, blocked tasks make the
// supervisor add workers, which then leave for idleness, each joining the one
// that left before it; the destructor joins the last of them, the resident
// worker and the supervisor. Every thread is held at the end of its exit, so
// one that nobody joins is still there when the destructor returns, and a
// leaver that does not join the one before it begins its exit while that one
// is still held.
TEST(TaskPool, DestructorReturnsOnceEveryThreadHasEnded) {
  constexpr int kBlocked = 4;
  threadWatch threads;
  countdown allBlocked(kBlocked);
  std::optional<ov::taskPool> pool(std::in_place, ov::taskPool::options{
                                                      .residentWorkers = 1,
                                                      .starvedAfter = 10ms,
                                                      .idleExit = 50ms,
                                                  });
  for (int i = 0; i < kBlocked; ++i) {
    ASSERT_TRUE(pool->submit([&] {
      exitProbe::arm();
      allBlocked.count_down();
      allBlocked.wait();
    }));
  }
  allBlocked.wait();
  // The pool starts no thread from now on: no task is left queued.
  threads.stopWatchingNewThreads();
  ASSERT_GE(threads.watched(), kBlocked + 1u) << "the supervisor and every worker are watched";

  // The extra workers now leave for idleness. Each thread's exit shows after
  // it has left the pool's count, so the last leaver's wakes this wait.
  ASSERT_TRUE(threads.waitUntilAnExitShows([&] { return pool->workers() == 1; }));
  // Their exits are over before the destruction, in which threads may rightly
  // end at the same time.
  ASSERT_TRUE(threads.waitForEnds());
  EXPECT_EQ(threads.overlaps(), 0) << "workers that left for idleness were ending at the same time: one did not "
                                      "wait for the one that left before it";

  threads.destructionBegins();
  pool.reset();
  EXPECT_EQ(threads.notEnded(), 0u) << "threads of the pool still ending after its destructor returned";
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

// Many tasks handed over at once from one thread: each starts only after the
// one before has ended, in the order handed over.
TEST(OrderedTasks, RunOneAtATimeInTheOrderHandedOver) {
  constexpr int kTasks = 2000;
  // Shared with the tasks: the last one signals after the test may be gone.
  struct record {
    std::mutex mu;  // guards every field below
    std::condition_variable done;
    int running = 0;
    bool overlapped = false;
    std::vector<int> order;
  };
  auto r = std::make_shared<record>();
  ov::orderedTasks ordered;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(ordered.post([r, i] {
      {
        std::lock_guard lock(r->mu);
        if (++r->running > 1) r->overlapped = true;
      }
      std::this_thread::yield();
      std::lock_guard lock(r->mu);
      --r->running;
      r->order.push_back(i);
      r->done.notify_all();
    }).ok());
  }
  std::unique_lock lock(r->mu);
  ASSERT_TRUE(r->done.wait_for(lock, 60s, [&] { return r->order.size() == kTasks; }));
  EXPECT_FALSE(r->overlapped);
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(r->order[i], i);
  EXPECT_EQ(ordered.waiting(), 0u);
}

TEST(OneShot, SystemTimersRunTheFunctionOnATask) {
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> done = ran->get_future();
  ov::oneShot timer;
  timer.restart(5ms, [ran] { ran->set_value(); });
  EXPECT_EQ(done.wait_for(30s), std::future_status::ready);
}

}  // namespace
