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
   OV_KEEPER_READY (a Windows path), so the session can wait for it. */
#include <windows.h>

int main(void) {
  HWND window = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
  if (window == NULL) return 1;
  /* The desktop process starts with the first window; its notification area
     follows a moment later. */
  for (int i = 0; i < 3000 && FindWindowW(L"Shell_TrayWnd", NULL) == NULL; ++i) Sleep(10);
  wchar_t ready[MAX_PATH * 4];
  DWORD n = GetEnvironmentVariableW(L"OV_KEEPER_READY", ready, sizeof ready / sizeof ready[0]);
  if (n > 0 && n < sizeof ready / sizeof ready[0]) {
    HANDLE file = CreateFileW(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
