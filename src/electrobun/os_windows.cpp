/*
 * Windows implementations of the os.h services, with UTF-8 at every border. Text goes to UTF-16
 * through widen before a wide Win32 call and comes back through narrow. Calls that fill a caller's
 * buffer are retried with a larger buffer until the result fits. Failures become ov::Error values
 * whose text comes from systemMessage, and pathError adds the operation and path in front.
 */
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "electrobun/os.h"
#include "electrobun/unique_handle.h"

// Closes the handle currently held when valid() reports it so, then stores h; the handle passed in
// is never closed here.
void sys::uniqueHandle::reset(void* h) {
  if (valid()) CloseHandle(h_);
  h_ = h;
}

namespace electrobun::os {
namespace {

// Gives texts such as "open C:\a.txt: <system text>".
ov::Error pathError(const char* op, const std::string& path, DWORD code) {
  return ov::Error(std::string(op) + " " + path + ": " + systemMessage(code));
}

}  // namespace

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  // The first call, with no buffer, returns the needed UTF-16 length; the second fills a string of
  // exactly that size.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  // Same two-step sizing as widen, in the UTF-8 direction.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::string getEnv(std::string_view name) {
  std::wstring wname = widen(name);
  std::vector<wchar_t> buf(256);
  for (;;) {
    DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    // Zero is returned both for an unset variable and for an empty value, so both read as the
    // empty string.
    if (n == 0) return {};
    // When the buffer is too small, n is the size needed including the terminator, so n below the
    // buffer size means the value fit; otherwise the buffer grows to n and the call repeats.
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(n);
  }
}

ov::Result<std::string> executablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return ov::Error(systemMessage(GetLastError()));
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    // Truncated: try again with room to spare.
    if (buf.size() >= 32768) return ov::Error(systemMessage(ERROR_INSUFFICIENT_BUFFER));
    buf.resize(buf.size() * 2);
  }
}

ov::Result<std::string> readFile(const std::string& path) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return pathError("open", path, GetLastError());
  // From here file owns the handle, so every return below closes it.
  sys::uniqueHandle file(h);
  std::string data;
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      return pathError("read", path, GetLastError());
    }
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) break;
    data.append(chunk, got);
  }
  return data;
}

std::string systemMessage(unsigned long code, messageLanguage language) {
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* text = nullptr;
  DWORD n = 0;
  // Language 0 in the second call lets the system pick its own language, used when the US-English
  // text is missing or was not asked for.
  if (language == messageLanguage::usEnglish) {
    n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                       reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  if (n == 0 || text == nullptr) {
    n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  // A code with no text in either language, such as 5, reads "winapi error #5".
  if (n == 0 || text == nullptr) return "winapi error #" + std::to_string(code);
  std::wstring_view w(text, n);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r')) w.remove_suffix(1);
  std::string s = narrow(w);
  // The buffer was allocated by FormatMessageW because of FORMAT_MESSAGE_ALLOCATE_BUFFER, and is
  // freed only after narrow has copied it.
  LocalFree(text);
  return s;
}

unsigned long currentThreadId() { return GetCurrentThreadId(); }

bool isLinkReparse(unsigned long attributes, unsigned long reparseTag) {
  // The tag only counts when the entry is a reparse point at all.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // Tag 0 is reserved and never set by Windows; Wine lists its Unix symbolic
  // links so, and a link is what such an entry is.
  return reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag);
}

bool isLink(const std::string& path) {
  // The directory listing carries the reparse tag (in dwReserved0) beside the
  // attributes, without opening the entry.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(widen(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  // An entry that cannot be listed is reported as not a link.
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return isLinkReparse(found.dwFileAttributes, found.dwReserved0);
}

}  // namespace electrobun::os
