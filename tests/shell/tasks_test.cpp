// The task pool and the restartable one-shot timer.
#include "tasks.h"
#include "timer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "gate.h"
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

// Watching the pool's threads end, holding one of them on the way.
//
// A thread has ended once its handle is signalled. After its function returns
// it takes three more steps, and only the first is its own: the C++ library
// frees the std::thread's state; the threading library runs the thread's
// thread_local destructors under a process-wide lock of its own, which every
// other thread's exit and every join also take; the loader runs the program's
// thread-exit callbacks under the loader lock, which every other thread's start
// and exit also take. A thread held in either of the last two steps holds the
// others up with it: a destructor joining any other thread would mostly wait
// for the held one too, and a missing join of the held one would go unseen.
//
// So each scene holds one chosen thread, at a point where that holds up nothing
// the check needs, and looks for the fault while it is held:
// - The supervisor, or the resident worker, is held where its std::thread
//   state is freed (the operator delete below): the first thing either frees
//   once the destruction has begun, as neither frees anything on its way out of
//   the pool. Nothing waits for it there, so once every other thread has ended,
//   a destructor that did not join it returns while it is still held.
// - The first worker to leave for idleness is held in its thread-exit callback.
//   Before the destruction no other thread of the pool needs the loader lock,
//   and the next leaver's exit begins (its thread_local destructors run) while
//   the first is held, unless the next leaver waits for it to end.
// A held thread is let go once the fault has shown, or kHoldMs after the point
// from which only the fault could still show: the hold's start for a leaver
// (the next one goes idle at about the same time), the end of every other
// thread otherwise. A fault shows well within a millisecond of that point
// (measured: 0.2 to 1 ms); a correct pool never shows one, however long the
// hold. So the time bounds the run, never the verdict.
//
// The callbacks take only system locks and allocate nothing: they run in a
// thread's exit, one of them inside operator delete.

constexpr DWORD kHoldMs = 500;
constexpr DWORD kBoundMs = 60000;  // for waits that end at once unless the test fails
// Under load each worker the supervisor adds may take longer than starvedAfter
// to run, and the supervisor adds another meanwhile: dozens of workers were
// seen.
constexpr std::size_t kMaxWatched = 256;

enum class heldThread { supervisor, residentWorker, firstLeaver };

const char* sceneName(heldThread h) {
  switch (h) {
    case heldThread::supervisor:
      return "Supervisor";
    case heldThread::residentWorker:
      return "ResidentWorker";
    case heldThread::firstLeaver:
      return "FirstLeaver";
  }
  return "?";
}
void PrintTo(heldThread h, std::ostream* out) { *out << sceneName(h); }

struct watchedThread {
  DWORD id = 0;
  HANDLE handle = nullptr;
  bool ranTask = false;  // a worker of the pool
  bool exiting = false;  // its thread_local destructors have run (workers only)
};

struct watchState {
  SRWLOCK lock = SRWLOCK_INIT;  // guards every field below
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  bool watching = false;
  heldThread scene = heldThread::supervisor;
  bool destroying = false;
  bool released = false;  // held threads may go
  int overlaps = 0;
  int holds = 0;
  std::size_t workers = 0;      // watched threads that ran a task
  std::size_t workerExits = 0;  // ... whose exits have begun
  const watchedThread* supervisor = nullptr;
  const watchedThread* chosen = nullptr;  // the thread to hold
  std::size_t count = 0;
  watchedThread threads[kMaxWatched];
};
constinit watchState watch;
// Armed while a scene that holds a thread where its state is freed destroys
// the pool; every operator delete of the program looks at it.
constinit std::atomic<bool> holdAtFree{false};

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

bool ended(const watchedThread& t) { return WaitForSingleObject(t.handle, 0) == WAIT_OBJECT_0; }

DWORD msLeft(ULONGLONG deadline) {
  ULONGLONG now = GetTickCount64();
  return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

// Waits, holding the lock, until done() holds. False after kBoundMs.
template <class Pred>
bool waitLocked(Pred done) {
  const ULONGLONG deadline = GetTickCount64() + kBoundMs;
  while (!done()) {
    DWORD left = msLeft(deadline);
    if (left == 0) return false;
    SleepConditionVariableSRW(&watch.changed, &watch.lock, left, 0);
  }
  return true;
}

// Holds the calling thread, the chosen one, as its scene asks.
void hold(const watchedThread& self) {
  HANDLE others[kMaxWatched];
  std::size_t n = 0;
  {
    watchLock lock;
    ++watch.holds;
    WakeAllConditionVariable(&watch.changed);
    // Held at destruction, the thread waits for every other one to end first:
    // until then a destructor may rightly still be joining those.
    if (watch.destroying) {
      for (std::size_t i = 0; i < watch.count; ++i) {
        if (&watch.threads[i] != &self) others[n++] = watch.threads[i].handle;
      }
    }
  }
  const ULONGLONG deadline = GetTickCount64() + kBoundMs;
  for (std::size_t i = 0; i < n; ++i) WaitForSingleObject(others[i], msLeft(deadline));
  const ULONGLONG until = GetTickCount64() + kHoldMs;
  watchLock lock;
  while (!watch.released && watch.overlaps == 0) {
    DWORD left = msLeft(until);
    if (left == 0) break;
    SleepConditionVariableSRW(&watch.changed, &watch.lock, left, 0);
  }
}

void NTAPI onThreadStartOrExit(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) {
    watchLock lock;
    HANDLE self = nullptr;
    if (watch.watching && watch.count < kMaxWatched &&
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0)) {
      watch.threads[watch.count++] = {GetCurrentThreadId(), self};
    }
  } else if (reason == DLL_THREAD_DETACH) {
    const watchedThread* self = nullptr;
    {
      watchLock lock;
      const watchedThread* t = findWatchedLocked(GetCurrentThreadId());
      if (t && t == watch.chosen && watch.scene == heldThread::firstLeaver) self = t;
    }
    if (self) hold(*self);
  }
}

// The section puts the callback in the program's list; "used" keeps the
// compiler from dropping it, and the reference to the list's directory keeps
// the linker from leaving the list out.
extern "C" const IMAGE_TLS_DIRECTORY _tls_used;
[[gnu::used, gnu::section(".CRT$XLY")]] const PIMAGE_TLS_CALLBACK onThreadStartOrExitEntry = onThreadStartOrExit;
[[gnu::used]] const void* const tlsDirectoryInUse = &_tls_used;

// Marks a worker (a thread that ran a task); its destructor runs as the
// worker's exit begins, once its function has returned.
class workerMark {
 public:
  static void set() {
    mark.armed_ = true;
    watchLock lock;
    if (watchedThread* self = findWatchedLocked(GetCurrentThreadId()); self && !self->ranTask) {
      self->ranTask = true;
      ++watch.workers;
      WakeAllConditionVariable(&watch.changed);
    }
  }
  ~workerMark() {
    if (!armed_) return;
    watchLock lock;
    watchedThread* self = findWatchedLocked(GetCurrentThreadId());
    if (!self) return;
    // Before the destruction, a worker's exit begins only once the one before
    // it has ended.
    if (!watch.destroying) {
      for (std::size_t i = 0; i < watch.count; ++i) {
        const watchedThread& other = watch.threads[i];
        if (&other != self && other.exiting && !ended(other)) ++watch.overlaps;
      }
      if (watch.scene == heldThread::firstLeaver && !watch.chosen) watch.chosen = self;
    }
    self->exiting = true;
    ++watch.workerExits;
    WakeAllConditionVariable(&watch.changed);
  }

 private:
  static thread_local workerMark mark;
  bool armed_ = false;
};
thread_local workerMark workerMark::mark;

// Called by every operator delete while holdAtFree is armed.
void holdIfChosenAtFree() {
  const watchedThread* self = nullptr;
  {
    watchLock lock;
    const watchedThread* t = findWatchedLocked(GetCurrentThreadId());
    if (t && !watch.chosen && (watch.scene == heldThread::supervisor ? t == watch.supervisor : t->ranTask)) {
      watch.chosen = self = t;
    }
  }
  if (self) hold(*self);
}

class threadWatch {
 public:
  // Every thread started from now on is watched, until stopWatchingNewThreads.
  explicit threadWatch(heldThread scene) {
    watchLock lock;
    watch.watching = true;
    watch.scene = scene;
  }
  // Lets the held thread go and every watched thread end first: one still
  // ending when the program exits can hang the exit.
  ~threadWatch() {
    std::vector<HANDLE> handles;
    {
      watchLock lock;
      watch.watching = false;
      watch.released = true;
      holdAtFree = false;
      WakeAllConditionVariable(&watch.changed);
      for (std::size_t i = 0; i < watch.count; ++i) handles.push_back(watch.threads[i].handle);
    }
    const ULONGLONG deadline = GetTickCount64() + kBoundMs;
    for (HANDLE h : handles) WaitForSingleObject(h, msLeft(deadline));
    watchLock lock;
    for (HANDLE h : handles) CloseHandle(h);
    watch.count = 0;
    watch.destroying = watch.released = false;
    watch.overlaps = watch.holds = 0;
    watch.workers = watch.workerExits = 0;
    watch.supervisor = watch.chosen = nullptr;
  }
  threadWatch(const threadWatch&) = delete;
  threadWatch& operator=(const threadWatch&) = delete;

  // Called by each task, on the worker that runs it.
  void taskStarts() { workerMark::set(); }

  // False after kBoundMs.
  bool waitForWorkers(std::size_t n) {
    watchLock lock;
    return waitLocked([n] { return watch.workers >= n; });
  }

  // Threads started from now on are not watched. GoogleTest starts one that
  // lives as long as the program when an assertion fails.
  void stopWatchingNewThreads() {
    watchLock lock;
    watch.watching = false;
  }

  // Every worker that ran a task is known by it. The other watched threads
  // are the supervisor and any worker that the supervisor added while a task
  // was on its way to another, and that got none: under load a new worker can
  // take longer than starvedAfter to run, and the test longer than idleExit
  // to hand over the next task, so such a worker leaves for idleness. Called
  // once no task is queued and the pool counts only the workers that ran one:
  // every task-less worker has then left its loop and ends on its own. So
  // this waits for all task-less threads but one to end; that one is the
  // supervisor. False when none is left, or more than one after kBoundMs.
  bool findSupervisor() {
    const ULONGLONG deadline = GetTickCount64() + kBoundMs;
    for (;;) {
      std::vector<HANDLE> taskless;
      {
        watchLock lock;
        const watchedThread* last = nullptr;
        for (std::size_t i = 0; i < watch.count; ++i) {
          if (!watch.threads[i].ranTask && !ended(watch.threads[i])) {
            taskless.push_back(watch.threads[i].handle);
            last = &watch.threads[i];
          }
        }
        if (taskless.size() == 1) watch.supervisor = last;
      }
      if (taskless.size() <= 1) return taskless.size() == 1;
      // Any one of them ending is a step on.
      DWORD n = static_cast<DWORD>(std::min<std::size_t>(taskless.size(), MAXIMUM_WAIT_OBJECTS));
      if (WaitForMultipleObjects(n, taskless.data(), FALSE, msLeft(deadline)) == WAIT_TIMEOUT) return false;
    }
  }

  // Waits until the exits of n workers have begun and those workers have
  // ended. False after kBoundMs.
  bool waitForWorkerExits(std::size_t n) {
    std::vector<HANDLE> handles;
    {
      watchLock lock;
      if (!waitLocked([n] { return watch.workerExits >= n; })) return false;
      for (std::size_t i = 0; i < watch.count; ++i) {
        if (watch.threads[i].exiting) handles.push_back(watch.threads[i].handle);
      }
    }
    const ULONGLONG deadline = GetTickCount64() + kBoundMs;
    for (HANDLE h : handles) {
      if (WaitForSingleObject(h, msLeft(deadline)) != WAIT_OBJECT_0) return false;
    }
    return true;
  }

  // From now on the pool's threads may rightly end at the same time, and the
  // scene's thread is held where its state is freed.
  void destructionBegins() {
    watchLock lock;
    watch.destroying = true;
    if (watch.scene != heldThread::firstLeaver) holdAtFree = true;
  }

  // The watched threads that had not ended when the destructor returned; lets
  // the held thread go once they are counted.
  std::size_t destructorReturned() {
    watchLock lock;
    std::size_t n = 0;
    for (std::size_t i = 0; i < watch.count; ++i) {
      if (!ended(watch.threads[i])) ++n;
    }
    holdAtFree = false;
    watch.released = true;
    WakeAllConditionVariable(&watch.changed);
    return n;
  }

  int overlaps() {
    watchLock lock;
    return watch.overlaps;
  }
  int holds() {
    watchLock lock;
    return watch.holds;
  }
};

}  // namespace

// The program's operator delete, so that a thread can be held where its
// std::thread state is freed. Sized deletes of the library come here too.
void operator delete(void* p) noexcept {
  if (holdAtFree.load()) holdIfChosenAtFree();
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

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
// merely left its loop. With one resident worker, blocked tasks make the
// supervisor add workers; once the tasks end, all workers but one leave for
// idleness, each joining the one that left before it, and the destructor
// joins the last of them, the resident worker and the supervisor. Each scene
// holds one of those threads (see threadWatch).
using TaskPoolThreads = ::testing::TestWithParam<heldThread>;

TEST_P(TaskPoolThreads, DestructorReturnsOnceEveryThreadHasEnded) {
  constexpr std::size_t kBlocked = 4;
  ov::standin::Gate release;
  threadWatch threads(GetParam());
  std::optional<ov::taskPool> pool(std::in_place, ov::taskPool::options{
                                                      .residentWorkers = 1,
                                                      .starvedAfter = 10ms,
                                                      .idleExit = 50ms,
                                                  });
  struct opener {
    ov::standin::Gate& g;
    ~opener() { g.release(); }  // the tasks end even when an assertion ends the test early
  } releaseOnReturn{release};

  // Tasks are added one at a time, each waited for, until every worker runs
  // one: a worker that the supervisor added while a task was on its way to
  // another gets the next, unless it has left for idleness first. So every
  // worker still in the pool is known by the task it ran.
  std::size_t started = 0;
  while (started < kBlocked || pool->workers() > started) {
    ASSERT_TRUE(pool->submit([&] {
      threads.taskStarts();
      release.wait();
    }));
    ++started;
    ASSERT_TRUE(threads.waitForWorkers(started));
  }
  // No task is queued: the pool starts no thread from now on.
  threads.stopWatchingNewThreads();
  ASSERT_TRUE(threads.findSupervisor())
      << "the watched threads are the pool's workers, its supervisor and workers that left without a task";
  release.release();

  // Every worker but one leaves for idleness. The wait lasts until all their
  // exits are over, so that none is still under way when the destruction
  // begins; each must have begun only once the one before it had ended.
  ASSERT_TRUE(threads.waitForWorkerExits(started - 1));
  EXPECT_EQ(threads.overlaps(), 0) << "workers that left for idleness were ending at the same time: one did not "
                                      "wait for the one that left before it";

  threads.destructionBegins();
  pool.reset();
  EXPECT_EQ(threads.destructorReturned(), 0u) << "threads of the pool still ending after its destructor returned";
  EXPECT_EQ(threads.holds(), 1) << "the scene's thread was held";
}

INSTANTIATE_TEST_SUITE_P(HoldingOne, TaskPoolThreads,
                         ::testing::Values(heldThread::supervisor, heldThread::residentWorker,
                                           heldThread::firstLeaver),
                         [](const ::testing::TestParamInfo<heldThread>& info) { return sceneName(info.param); });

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

// Thread starts refused while a refusedThreadStarts lives. It swaps this
// program's import of _beginthreadex, through which the threading library,
// and so std::thread, starts every thread; Wine's own threads start elsewhere.
// Its state is guarded by a system lock: the swapped function runs inside the
// threading library's thread start, which the library's own locks may be in.
using beginThreadEx = std::uintptr_t(__cdecl*)(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned,
                                               unsigned*);

struct refusalState {
  SRWLOCK lock = SRWLOCK_INIT;  // guards every field below
  beginThreadEx real = nullptr;
  int left = 0;  // starts still to refuse; below 0: every one
  int attempts = 0;
  std::function<void()> onFirstAttempt;
};
refusalState refusal;

std::uintptr_t __cdecl refusingBeginThreadEx(void* security, unsigned stack, unsigned(__stdcall* start)(void*),
                                             void* arg, unsigned flags, unsigned* id) {
  std::function<void()> first;
  bool refuse = false;
  beginThreadEx real = nullptr;
  AcquireSRWLockExclusive(&refusal.lock);
  if (refusal.attempts++ == 0) first = std::move(refusal.onFirstAttempt);
  refuse = refusal.left != 0;
  if (refusal.left > 0) --refusal.left;
  real = refusal.real;
  ReleaseSRWLockExclusive(&refusal.lock);
  if (first) first();
  if (!refuse) return real(security, stack, start, arg, flags, id);
  errno = EAGAIN;
  return 0;
}

// This program's import address slot of dll!name.
void** importSlot(const char* dll, const char* name) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

class refusedThreadStarts {
 public:
  // refusals below 0: every start is refused. onFirstAttempt runs inside the
  // first start tried, before it is refused or made.
  explicit refusedThreadStarts(int refusals, std::function<void()> onFirstAttempt = {})
      : slot_(importSlot("msvcrt.dll", "_beginthreadex")) {
    if (!slot_) return;
    AcquireSRWLockExclusive(&refusal.lock);
    refusal.real = reinterpret_cast<beginThreadEx>(*slot_);
    refusal.left = refusals;
    refusal.attempts = 0;
    refusal.onFirstAttempt = std::move(onFirstAttempt);
    ReleaseSRWLockExclusive(&refusal.lock);
    write(reinterpret_cast<void*>(&refusingBeginThreadEx));
  }
  ~refusedThreadStarts() {
    if (slot_) write(reinterpret_cast<void*>(refusal.real));
  }
  refusedThreadStarts(const refusedThreadStarts&) = delete;
  refusedThreadStarts& operator=(const refusedThreadStarts&) = delete;

  bool armed() const { return slot_ != nullptr; }
  int attempts() {
    AcquireSRWLockExclusive(&refusal.lock);
    int n = refusal.attempts;
    ReleaseSRWLockExclusive(&refusal.lock);
    return n;
  }

 private:
  void write(void* fn) {
    DWORD was = 0;
    VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &was);
    *slot_ = fn;
    VirtualProtect(slot_, sizeof *slot_, was, &was);
  }
  void** const slot_;
};

// Runs a job on a thread of its own when asked, and waits until it is done;
// started before thread starts are refused. A job never asked for is skipped.
class sideThread {
 public:
  explicit sideThread(std::function<void()> job) : job_(std::move(job)), thread_([this] { run(); }) {}
  ~sideThread() {
    {
      std::lock_guard lock(mu_);
      if (!asked_) skipped_ = asked_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  sideThread(const sideThread&) = delete;
  sideThread& operator=(const sideThread&) = delete;

  // False after kBoundMs.
  bool runAndWait() {
    std::unique_lock lock(mu_);
    asked_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::milliseconds(kBoundMs), [this] { return done_; });
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [this] { return asked_; });
    if (skipped_) return;
    lock.unlock();
    job_();
    lock.lock();
    done_ = true;
    changed_.notify_all();
  }

  std::function<void()> job_;
  std::mutex mu_;  // guards every field below
  std::condition_variable changed_;
  bool asked_ = false;
  bool skipped_ = false;
  bool done_ = false;
  std::thread thread_;
};

// The names of the tasks that ran, in order. Shared with the tasks: the last
// one signals after the test may be gone.
struct ranLog {
  std::mutex mu;  // guards names
  std::condition_variable changed;
  std::vector<std::string> names;

  static std::function<void()> task(const std::shared_ptr<ranLog>& log, std::string name) {
    return [log, name] {
      std::lock_guard lock(log->mu);
      log->names.push_back(name);
      log->changed.notify_all();
    };
  }
  // False after 30 s.
  bool waitFor(const std::string& name) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 30s, [&] { return std::find(names.begin(), names.end(), name) != names.end(); });
  }
  std::vector<std::string> ran() {
    std::lock_guard lock(mu);
    return names;
  }
};

TEST(OrderedTasks, ATaskThatThrowsIsDroppedAndTheQueueGoesOn) {
  auto log = std::make_shared<ranLog>();
  ov::orderedTasks ordered;
  ASSERT_TRUE(ordered.post([] { throw std::runtime_error("the task failed"); }).ok());
  ASSERT_TRUE(ordered.post(ranLog::task(log, "after")).ok());
  EXPECT_TRUE(log->waitFor("after")) << "the queue stopped at the task that threw";
}

// A post ("failing") whose start of the drain fails, while another thread's
// post ("other") lands during that start: it sees the drain as started and
// reports success. The failing post drops its own task and tries once more
// to start the drain for the other's; when no thread can be had, the other's
// is dropped too and the queue starts afresh on a later post ("later").
struct failedStartScene {
  const char* name;
  int refusals;  // thread starts refused from the failing post's on; below 0: all until "later"
  std::vector<std::string> ran;
};
void PrintTo(const failedStartScene& s, std::ostream* out) { *out << s.name; }

using OrderedTasksFailedStart = ::testing::TestWithParam<failedStartScene>;

TEST_P(OrderedTasksFailedStart, ThePostThatFailedDropsItsOwnTask) {
  auto log = std::make_shared<ranLog>();
  ov::taskPool pool(ov::taskPool::options{.residentWorkers = 1});
  ov::orderedTasks ordered(pool);
  std::optional<ov::Status> otherPosted;
  sideThread other([&] { otherPosted = ordered.post(ranLog::task(log, "other")); });
  {
    refusedThreadStarts refused(GetParam().refusals, [&] { ASSERT_TRUE(other.runAndWait()); });
    ASSERT_TRUE(refused.armed()) << "this program imports _beginthreadex";
    EXPECT_FALSE(ordered.post(ranLog::task(log, "failing")).ok());
    ASSERT_TRUE(otherPosted.has_value()) << "the other post landed while the drain was being started";
    EXPECT_TRUE(otherPosted->ok());
    // With no thread to be had, nothing may stay queued: nobody would run it.
    if (GetParam().refusals < 0) {
      EXPECT_EQ(ordered.waiting(), 0u) << "tasks left queued with nobody to run them";
    }
  }
  ASSERT_TRUE(ordered.post(ranLog::task(log, "later")).ok());
  ASSERT_TRUE(log->waitFor("later"));
  EXPECT_EQ(log->ran(), GetParam().ran);
}

// A fresh pool's first task tries two thread starts (its supervisor and a
// worker), and so does its second try.
INSTANTIATE_TEST_SUITE_P(OrderedTasks, OrderedTasksFailedStart,
                         ::testing::Values(failedStartScene{"SecondTryStartsTheDrain", 2, {"other", "later"}},
                                           failedStartScene{"SecondTryFailsToo", -1, {"later"}}),
                         [](const ::testing::TestParamInfo<failedStartScene>& info) { return info.param.name; });

// Each test runs in a process of its own, so the system timers have not
// started their thread yet; the refused start below shows that they try.
TEST(SystemTimer, AFailedThreadStartReachesTheCallerAndALaterScheduleTriesAgain) {
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> done = ran->get_future();
  ov::oneShot timer;
  {
    refusedThreadStarts refused(-1);
    ASSERT_TRUE(refused.armed()) << "this program imports _beginthreadex";
    EXPECT_THROW(timer.restart(1ms, [] {}), std::system_error);
    ASSERT_GT(refused.attempts(), 0) << "the system timers had started their thread before the test";
    EXPECT_FALSE(timer.pending()) << "a run that was never scheduled is claimed as pending";
  }
  timer.restart(1ms, [ran] { ran->set_value(); });
  EXPECT_EQ(done.wait_for(30s), std::future_status::ready) << "the system timers never fire again";
}

}  // namespace
