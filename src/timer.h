#pragma once

// One-shot timers that are stopped and restarted on each new event (the
// debounced placement saves, the mini call window's show delay).
//
// The timers run on a timerService, so that tests can drive time themselves;
// the application uses systemTimers(), whose due functions run as tasks of the
// process's pool.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ov {

class timerService {
 public:
  using ticket = std::uint64_t;
  virtual ~timerService() = default;
  // Runs fn once, delay from now, on a task. Never 0.
  virtual ticket schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // Drops a scheduled run that has not started yet. Never waits for a run
  // that has already started; an unknown or finished ticket is ignored.
  virtual void cancel(ticket t) = 0;
};

// The real clock: one thread that hands each due function to the task pool.
timerService& systemTimers();

// A restartable one-shot timer.
class oneShot {
 public:
  explicit oneShot(timerService& service = systemTimers()) : service_(service) {}
  ~oneShot() { stop(); }
  oneShot(const oneShot&) = delete;
  oneShot& operator=(const oneShot&) = delete;

  // Drops the pending run, if any, and schedules fn after delay. When the
  // service fails to schedule it, the exception goes on and the timer is left
  // stopped.
  void restart(std::chrono::milliseconds delay, std::function<void()> fn);
  // Drops the pending run; a run already started goes on, unwaited.
  void stop();
  // A run is scheduled and has not started.
  bool pending();

 private:
  timerService& service_;
  std::mutex mu_;  // guards current_
  // The scheduled run; its fired flag tells pending() that it has started.
  struct run;
  std::shared_ptr<run> current_;
};

}  // namespace ov
