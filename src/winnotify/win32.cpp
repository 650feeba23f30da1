/*
 * Keeps the process's one procedure table, built on first use, and turns the last Win32 error into
 * an error value.
 */
#include "winnotify/win32.h"

#include "electrobun/os.h"

namespace winnotify::win32 {

Procs& procs() {
    static Procs table;
    return table;
}

ov::Error lastError() {
    return ov::Error(electrobun::os::systemMessage(GetLastError(), electrobun::os::messageLanguage::usEnglish));
}

}  // namespace winnotify::win32
