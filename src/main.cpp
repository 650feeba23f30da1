#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "app.h"
#include "identity_windows.h"

namespace {
// Process initialisation, before the start-up sequence: the Windows shell
// groups the windows and notifications under the application identifier.
// Standard error goes binary first, so that every diagnostic, this one's too,
// goes out byte for byte: LF stays LF, and a system text's own line break is
// not doubled into "\r\r\n".
const bool initialised = [] {
  _setmode(_fileno(stderr), _O_BINARY);
  ov::setAppUserModelID();
  return true;
}();
}  // namespace

// Runs on the process's first thread, which the start-up sequence keeps: the
// core's event loop must run on it.
int main() {
#ifdef OV_LOOPBACK_ENDPOINT
  // The test build: its endpoint runs over loopback TCP, as Wine has no AF_UNIX.
  ov::Status result = ov::run(ov::loopbackStreams());
#else
  ov::Status result = ov::run();
#endif
  int status = 0;
  if (!result) {
    ov::writeDiagnostic(result.error().text);
    status = 1;
  }
  // Tasks still running end with the process, as they are. An orderly exit
  // would first stop them wherever they are and then run every module's
  // clean-up, which hangs when one of them was stopped holding a lock (a core
  // thread still returning from a quit callback, for one).
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;
}
