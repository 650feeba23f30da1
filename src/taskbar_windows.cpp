#include "taskbar_windows.h"

#include <windows.h>

#include <system_error>
#include <thread>

#include "sys_windows.h"

namespace ov {

namespace {

constinit sys::proc<decltype(::RegOpenKeyExW)> regOpenKeyExW{sys::advapi32, "RegOpenKeyExW"};
constinit sys::proc<decltype(::RegQueryValueExW)> regQueryValueExW{sys::advapi32, "RegQueryValueExW"};
constinit sys::proc<decltype(::RegNotifyChangeKeyValue)> regNotifyChangeKeyValue{sys::advapi32,
                                                                                  "RegNotifyChangeKeyValue"};

constexpr const wchar_t* kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr REGSAM kQueryAndNotify = KEY_QUERY_VALUE | KEY_NOTIFY;  // 0x0011

HKEY hkey(const registryKey& key) { return static_cast<HKEY>(key.get()); }

// Blocks until a value under the key is added, changed or deleted.
bool waitForChange(const registryKey& key) {
  auto* notify = regNotifyChangeKeyValue.get();
  return notify && notify(hkey(key), FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE) == ERROR_SUCCESS;
}

void watch(registryKey key, bool last, std::function<void(bool)> callback) {
  while (waitForChange(key)) {
    bool now = readLightTaskbar(key);
    if (now == last) continue;
    last = now;
    callback(now);  // the next wait starts only after it returns
  }
}

}  // namespace

registryKey openThemeKey(const std::wstring& subkey) {
  auto* open = regOpenKeyExW.get();
  HKEY key = nullptr;
  if (!open || open(HKEY_CURRENT_USER, subkey.c_str(), 0, kQueryAndNotify, &key) != ERROR_SUCCESS)
    return {};
  return registryKey(key);
}

registryKey openPersonalize() { return openThemeKey(kPersonalize); }

bool readLightTaskbar(const registryKey& key) {
  auto* query = regQueryValueExW.get();
  if (!query || !key) return false;
  DWORD type = 0, data = 0, size = sizeof data;
  LSTATUS rc = query(hkey(key), L"SystemUsesLightTheme", nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  return rc == ERROR_SUCCESS && type == REG_DWORD && data != 0;
}

bool taskbarIsLight() {
  registryKey key = openPersonalize();
  return key && readLightTaskbar(key);
}

void watchTaskbarTheme(std::function<void(bool light)> callback) {
  registryKey key = openPersonalize();
  if (!key) return;
  // Read before the task starts, so that a change right after this returns
  // counts as a change and not as the theme at start.
  bool light = readLightTaskbar(key);
  // Lives as long as the process: nothing stops it but a failed wait. A
  // thread that cannot be had means no watcher, like a key that cannot be
  // opened (the key is closed all the same).
  try {
    std::thread(watch, std::move(key), light, std::move(callback)).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace ov
