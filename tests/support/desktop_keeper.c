/* Holds the test session's desktop, and with it Wine's notification area, for
   as long as the session's Wine server runs (tools/wine-session.sh starts it
   and the server's end ends it).

   Under Wine the desktop process, which hosts the notification area, is told
   to quit about a second after the last process with a window on its desktop
   has ended, and the next process with a window makes a fresh desktop. A test
   process that attaches in that moment stays on the desktop that is going
   away: its notification area never comes back, and every icon that the
   application under test adds there is refused. This program's hidden window
   keeps the one desktop alive through the whole run.

   Once the notification area is up it creates the file named by
   OV_KEEPER_READY (a Windows path), so the session can wait for it. If the
   notification area does not come, it says so on standard error and ends with
   status 1, creating no file: the session then stops at once, instead of every
   test that adds an icon failing later for a reason it cannot see. */
#include <windows.h>
#include <stdio.h>

/* At a session's start the notification area has come about 0.6 s after this
   program started (measured on an idle machine); this leaves room for a loaded
   one. */
#define TRAY_WAIT_MS 30000

static int fail(const char *what) {
  DWORD error = GetLastError();
  fprintf(stderr, "desktop-keeper: %s (error %lu)\n", what, error);
  return 1;
}

int main(void) {
  HWND window = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
  if (window == NULL) return fail("could not create its window on the desktop");
  /* The desktop process starts with the first window; its notification area
     follows a moment later. */
  ULONGLONG start = GetTickCount64();
  while (FindWindowW(L"Shell_TrayWnd", NULL) == NULL) {
    if (GetTickCount64() - start > TRAY_WAIT_MS) {
      fprintf(stderr,
              "desktop-keeper: the desktop's notification area (window class Shell_TrayWnd) did not come "
              "within %d s: Wine's desktop has no tray, and every notification icon would be refused\n",
              TRAY_WAIT_MS / 1000);
      return 1;
    }
    Sleep(10);
  }
  wchar_t ready[MAX_PATH * 4];
  DWORD n = GetEnvironmentVariableW(L"OV_KEEPER_READY", ready, sizeof ready / sizeof ready[0]);
  if (n >= sizeof ready / sizeof ready[0]) return fail("OV_KEEPER_READY is too long");
  if (n > 0) {
    HANDLE file = CreateFileW(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return fail("could not create the file named by OV_KEEPER_READY");
    CloseHandle(file);
  }
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
