#pragma once

// A mutex and a condition variable on the system's slim reader-writer lock
// and condition variable. The C++ library's own ones go through the
// threading library's events, and every contended lock or wake-up then costs
// a server round trip under Wine; these wait in the process. Both satisfy the
// standard Lockable and condition-variable shapes used with std::unique_lock.

#include <chrono>

namespace ov {

class slimMutex {
 public:
  slimMutex() = default;
  slimMutex(const slimMutex&) = delete;
  slimMutex& operator=(const slimMutex&) = delete;
  void lock();
  bool try_lock();
  void unlock();

 private:
  friend class slimCondition;
  void* word_ = nullptr;  // an SRWLOCK: one pointer, all zero when free
};

class slimCondition {
 public:
  slimCondition() = default;
  slimCondition(const slimCondition&) = delete;
  slimCondition& operator=(const slimCondition&) = delete;

  void notify_one();
  void notify_all();
  // Releases the mutex while waiting; false when the time ran out.
  bool waitFor(slimMutex& mu, std::chrono::milliseconds limit);

  template <class Lock, class Pred>
  void wait(Lock& lock, Pred pred) {
    while (!pred()) waitFor(*lock.mutex(), std::chrono::milliseconds::max());
  }
  // Like std::condition_variable::wait_for with a predicate.
  template <class Lock, class Pred>
  bool wait_for(Lock& lock, std::chrono::milliseconds limit, Pred pred) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds::zero()) return pred();
      waitFor(*lock.mutex(), left);
    }
    return true;
  }

 private:
  void* word_ = nullptr;  // a CONDITION_VARIABLE
};

}  // namespace ov
