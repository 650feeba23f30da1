/*
 * Tells whether the calling thread is the process's first by comparing creation times. A snapshot
 * of every thread in the system is filtered to this process, and the caller counts as first only
 * when no other live thread of it was created at or before the caller. Failing to take the
 * snapshot or to read the caller's own time answers false.
 */
#include "threads.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <memory>
#include <optional>

namespace ov::standin {

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

std::optional<ULONGLONG> creationTime(DWORD threadId) {
    // A thread that cannot be opened or queried gives no time, and onFirstThread's loop then
    // passes over it.
    UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
    if (!thread) return std::nullopt;
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread.get(), &created, &exited, &kernel, &user)) return std::nullopt;
    // The two halves of FILETIME make one 64-bit count, so creation times compare as plain
    // integers.
    return (ULONGLONG{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

}  // namespace

std::uint32_t currentThreadId() { return GetCurrentThreadId(); }

bool onFirstThread() {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) return false;
    const DWORD self = GetCurrentThreadId();
    const DWORD pid = GetCurrentProcessId();
    std::optional<ULONGLONG> mine = creationTime(self);
    if (!mine) return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != pid || entry.th32ThreadID == self) continue;
        // A thread created at the same instant cannot be told apart: not first.
        std::optional<ULONGLONG> other = creationTime(entry.th32ThreadID);
        if (other && *other <= *mine) return false;
    }
    return true;
}

}  // namespace ov::standin
