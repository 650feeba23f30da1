/* A program for the test of build/wine-run (tests/support/wine_run_test.sh):
   it writes to its standard output and error the way a test program does, and
   holds them the ways that once kept ctest waiting or hid a hung test's output.

     output-probe.exe spawn <tag>    a line to each of standard output and
                                     error, then starts "hold <tag>" with both
                                     (and standard input) inherited, waits
                                     until it runs, and ends
     output-probe.exe hold <tag> <event>
                                     sets the inherited event, then lives until
                                     its standard input ends
     output-probe.exe block <tag>    a line to standard error, then one to
                                     standard output, then lives until its
                                     standard input ends (or it is killed)
     output-probe.exe fail-once <file>
                                     without <file>: creates it and ends with
                                     status 1, having written nothing; with it:
                                     a line to standard output, status 0
     output-probe.exe exit <status> [<line>]
                                     writes <line> (if given), ends with
                                     <status>

   The tags only mark the processes, so that the test finds its own.
   Lines are written straight to the handles (no C runtime buffering), so what
   was written has left the process before the next step. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static void put(DWORD which, const char *text) {
  DWORD written;
  WriteFile(GetStdHandle(which), text, (DWORD)strlen(text), &written, NULL);
}

static void wait_for_input_end(void) {
  char buffer[256];
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got > 0) {
  }
}

static int spawn(const wchar_t *tag) {
  put(STD_OUTPUT_HANDLE, "probe: spawn writes to standard output\n");
  put(STD_ERROR_HANDLE, "probe: spawn writes to standard error\n");
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  HANDLE running = CreateEventW(&inherit, TRUE, FALSE, NULL);
  if (running == NULL) return 3;
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(NULL, self, MAX_PATH) == 0) return 3;
  wchar_t line[MAX_PATH + 200];
  swprintf(line, sizeof line / sizeof line[0], L"\"%ls\" hold %ls %llu", self, tag,
           (unsigned long long)(ULONG_PTR)running);
  STARTUPINFOW start;
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child;
  if (!CreateProcessW(self, line, NULL, NULL, TRUE, 0, NULL, NULL, &start, &child)) {
    put(STD_ERROR_HANDLE, "probe: the child did not start\n");
    return 3;
  }
  HANDLE either[2] = {running, child.hProcess};
  DWORD which = WaitForMultipleObjects(2, either, FALSE, INFINITE);
  if (which != WAIT_OBJECT_0) {
    put(STD_ERROR_HANDLE, "probe: the child ended before it ran\n");
    return 3;
  }
  return 0;
}

int wmain(int argc, wchar_t **argv) {
  if (argc >= 3 && wcscmp(argv[1], L"spawn") == 0) return spawn(argv[2]);
  if (argc >= 4 && wcscmp(argv[1], L"hold") == 0) {
    SetEvent((HANDLE)(ULONG_PTR)_wcstoui64(argv[3], NULL, 10));
    wait_for_input_end();
    return 0;
  }
  if (argc >= 3 && wcscmp(argv[1], L"block") == 0) {
    put(STD_ERROR_HANDLE, "probe: written to standard error before blocking\n");
    put(STD_OUTPUT_HANDLE, "probe: blocking\n");
    wait_for_input_end();
    return 0;
  }
  if (argc >= 3 && wcscmp(argv[1], L"fail-once") == 0) {
    HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker != INVALID_HANDLE_VALUE) {
      CloseHandle(marker);
      return 1;
    }
    put(STD_OUTPUT_HANDLE, "probe: started again\n");
    return 0;
  }
  if (argc >= 3 && wcscmp(argv[1], L"exit") == 0) {
    if (argc >= 4) {
      char text[512];
      snprintf(text, sizeof text, "%ls\n", argv[3]);
      put(STD_OUTPUT_HANDLE, text);
    }
    return _wtoi(argv[2]);
  }
  put(STD_ERROR_HANDLE, "usage: output-probe.exe spawn|hold|block|fail-once|exit ...\n");
  return 2;
}
