/*
 * Provides the Windows side of the single-instance endpoint and the launcher restart, with
 * advapi32 and shell32 functions looked up by name through sys::proc. Each query returns an empty
 * result when its entry point or its call fails, so callers fall back instead of failing;
 * instanceFor, for one, turns an empty SID into "user".
 */
#include "instance_windows.h"

#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <memory>

#include "electrobun/os.h"
#include "sys_windows.h"

namespace ov::instanceOS {
namespace {

using electrobun::os::narrow;
using electrobun::os::widen;

sys::proc<decltype(::OpenProcessToken)> openProcessToken{sys::advapi32, "OpenProcessToken"};
sys::proc<decltype(::GetTokenInformation)> getTokenInformation{sys::advapi32, "GetTokenInformation"};
sys::proc<decltype(::ConvertSidToStringSidW)> convertSidToStringSid{sys::advapi32, "ConvertSidToStringSidW"};
sys::proc<decltype(::CommandLineToArgvW)> commandLineToArgv{sys::shell32, "CommandLineToArgvW"};

struct localFreer {
  void operator()(void* p) const { LocalFree(p); }
};

}  // namespace

std::string tempFolder() {
  // When the text fits, GetTempPathW returns its length without the terminator; otherwise it
  // returns the size it needs. The loop grows the buffer to that size plus one and asks again, so
  // a 300-character path takes a second call.
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n + 1);
  }
  while (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
  return narrow(buffer);
}

std::string userSID() {
  auto open = openProcessToken.get();
  auto info = getTokenInformation.get();
  auto convert = convertSidToStringSid.get();
  if (!open || !info || !convert) return {};
  HANDLE raw = nullptr;
  if (!open(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  sys::uniqueHandle token(raw);
  DWORD size = 0;
  // This first call only learns the needed size and is expected to fail.
  info(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  auto buffer = std::make_unique<unsigned char[]>(size);
  if (!info(token.get(), TokenUser, buffer.get(), size, &size)) return {};
  LPWSTR text = nullptr;
  if (!convert(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) return {};
  std::unique_ptr<wchar_t, localFreer> owned(text);
  return narrow(owned.get());
}

std::vector<std::string> commandLineArgs() {
  auto split = commandLineToArgv.get();
  if (!split) return {};
  int count = 0;
  std::unique_ptr<LPWSTR, localFreer> argv(split(GetCommandLineW(), &count));
  if (!argv) return {};
  std::vector<std::string> args;
  // argv[0] is the program name, so copying starts at 1; the whole array is one allocation,
  // released by LocalFree.
  for (int i = 1; i < count; ++i) args.push_back(narrow(argv.get()[i]));
  return args;
}

void unsetEnv(std::string_view name) { SetEnvironmentVariableW(widen(name).c_str(), nullptr); }

bool exists(const std::string& path) { return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool startLauncher(const std::string& launcher, const std::string& carried, bool wait) {
  // The launcher inherits this process's environment; the variable is set
  // only for the moment of its start. Start-up is still on one thread here.
  const std::wstring name = L"OV_DESKTOP_ARGS";
  std::string before = electrobun::os::getEnv("OV_DESKTOP_ARGS");
  SetEnvironmentVariableW(name.c_str(), widen(carried).c_str());
  auto started = sys::spawn(launcher, {}, sys::detached());
  // An empty earlier value is treated as unset, so the variable is removed rather than restored.
  SetEnvironmentVariableW(name.c_str(), before.empty() ? nullptr : widen(before).c_str());
  if (!started) return false;
  if (wait) started->wait();
  return true;
}

void removeFile(const std::string& path) { DeleteFileW(widen(path).c_str()); }

}  // namespace ov::instanceOS
