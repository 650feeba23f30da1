/*
 * Thin Windows wrappers that open a library by path, look up an exported function by name, and
 * turn the calling thread's last error code into text.
 */
#include "electrobun/loader.h"

#include <windows.h>

static const char eb_unknown_loader_error[] = "unknown dynamic loader error";

void* eb_dlopen(const char* path) { return (void*)LoadLibraryA(path); }

void* eb_dlsym(void* handle, const char* name) {
  return (void*)GetProcAddress((HMODULE)handle, name);
}

const char* eb_dlerror(void) {
  static char buffer[512];
  DWORD code = GetLastError();
  /* A zero code means no error was recorded, so there is no system text to format. */
  if (code == 0) return eb_unknown_loader_error;
  /* The system's text is kept as it is, line break included. */
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                           0, buffer, sizeof buffer, NULL);
  if (n == 0) return eb_unknown_loader_error;
  return buffer;
}
