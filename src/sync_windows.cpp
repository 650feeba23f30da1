/*
 * Implements slimMutex and slimCondition by treating each object's pointer-sized word as the
 * system SRWLOCK or CONDITION_VARIABLE and passing its address to the system calls; a zero word,
 * which the nullptr initialisers give, is their initial state.
 */
#include "sync_windows.h"

#include <windows.h>

#include <limits>

namespace ov {

// Each word must be exactly the size of the system object it stands for.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

namespace {
PSRWLOCK srw(void*& word) { return reinterpret_cast<PSRWLOCK>(&word); }
PCONDITION_VARIABLE cv(void*& word) { return reinterpret_cast<PCONDITION_VARIABLE>(&word); }
}  // namespace

void slimMutex::lock() { AcquireSRWLockExclusive(srw(word_)); }
bool slimMutex::try_lock() { return TryAcquireSRWLockExclusive(srw(word_)) != 0; }
void slimMutex::unlock() { ReleaseSRWLockExclusive(srw(word_)); }

void slimCondition::notify_one() { WakeConditionVariable(cv(word_)); }
void slimCondition::notify_all() { WakeAllConditionVariable(cv(word_)); }

bool slimCondition::waitFor(slimMutex& mu, std::chrono::milliseconds limit) {
  DWORD ms = INFINITE;
  if (limit != std::chrono::milliseconds::max()) {
    auto count = limit.count();
    // A negative limit waits zero; a finite limit at or above INFINITE becomes INFINITE - 1, so it
    // never turns into an endless wait.
    ms = count >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(count < 0 ? 0 : count);
  }
  return SleepConditionVariableSRW(cv(word_), srw(mu.word_), ms, 0) != 0;
}

}  // namespace ov
