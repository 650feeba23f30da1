// The real "SystemUsesLightTheme" value of the current user, for tests that
// change it: held by one test at a time across every test process of the Wine
// prefix (a named mutex), and put back as it was afterwards.
#pragma once

#include <windows.h>

namespace ov::test {

class RealThemeValue {
 public:
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

  RealThemeValue() : lock_(CreateMutexW(nullptr, FALSE, L"Local\\OstrelVaneTestsRealThemeValue")) {
    // An abandoned wait (a test that died holding it) still hands it over.
    if (lock_) WaitForSingleObject(lock_, INFINITE);
    DWORD data = 0, size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"SystemUsesLightTheme", RRF_RT_REG_DWORD, nullptr, &data, &size) ==
        ERROR_SUCCESS) {
      had_ = true;
      saved_ = data;
    }
  }
  ~RealThemeValue() {
    if (had_) {
      DWORD data = saved_;
      RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"SystemUsesLightTheme", REG_DWORD, &data, sizeof data);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"SystemUsesLightTheme");
    }
    if (lock_) {
      ReleaseMutex(lock_);
      CloseHandle(lock_);
    }
  }
  RealThemeValue(const RealThemeValue&) = delete;
  RealThemeValue& operator=(const RealThemeValue&) = delete;

  // Sets the value (a DWORD) directly.
  static void set(DWORD light) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"SystemUsesLightTheme", REG_DWORD, &light, sizeof light);
  }

 private:
  HANDLE lock_;
  bool had_ = false;
  DWORD saved_ = 0;
};

}  // namespace ov::test
