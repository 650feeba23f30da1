// Facts about the calling thread that the stand-in reports to tests.
#pragma once

#include <cstdint>

namespace ov::standin {

std::uint32_t currentThreadId();
// True when the calling thread is the process's first thread: the one that
// was created first among the threads still alive (the first thread lives as
// long as the process runs its entry point).
bool onFirstThread();

}  // namespace ov::standin
