/* Stands in for the registry tool (built as reg.exe in a folder of its own)
   in whole-process tests, which put that folder first on the application's
   PATH: the application's registry writes are then seen without touching the
   registry that every test shares. A windowed program, unlike the system's
   console tool, starts under Wine without a console host beside it. Each run
   appends its command line, as UTF-8, as one line to the file named by
   OV_TEST_REG_LOG. It knows no key: a query ends with status 1, as the real
   tool's does for a missing value; everything else succeeds. */
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <wchar.h>

int main(void) {
  const wchar_t* line = GetCommandLineW();
  wchar_t log[MAX_PATH * 4];
  DWORD n = GetEnvironmentVariableW(L"OV_TEST_REG_LOG", log, sizeof log / sizeof log[0]);
  if (n > 0 && n < sizeof log / sizeof log[0]) {
    int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, NULL, 0, NULL, NULL);
    char* utf8 = size > 0 ? (char*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size) : NULL;
    FILE* file = _wfopen(log, L"ab");
    if (utf8 && file && WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, size, NULL, NULL) > 0) {
      fputs(utf8, file);
      fputc('\n', file);
    }
    if (file) fclose(file);
    if (utf8) HeapFree(GetProcessHeap(), 0, utf8);
  }

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(line, &argc);
  int query = argv && argc > 1 && _wcsicmp(argv[1], L"query") == 0;
  if (argv) LocalFree(argv);
  return query ? 1 : 0;
}
