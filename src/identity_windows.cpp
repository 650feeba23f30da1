/*
 * Registers the build's application identifier as the process's explicit AppUserModelID. The
 * shell32 entry point is looked up by name, so a system without it yields ERROR_PROC_NOT_FOUND and
 * a diagnostic rather than a failure to start.
 */
#include "identity_windows.h"

#include <windows.h>
#include <shobjidl.h>

#include <cstdio>

#include "app.h"
#include "build_config.h"
#include "sys_windows.h"

namespace ov {

namespace {
constinit sys::proc<decltype(::SetCurrentProcessExplicitAppUserModelID)> setExplicitAppUserModelID{
    sys::shell32, "SetCurrentProcessExplicitAppUserModelID"};
}  // namespace

std::string appUserModelIDDiagnostic(std::uint32_t hr) {
  char text[48];
  std::snprintf(text, sizeof text, "no AppUserModelID (0x%x)", static_cast<unsigned>(hr));
  return text;
}

void setAppUserModelID() {
  const std::wstring id = sys::widen(buildconfig::appIdentifier);
  auto* fn = setExplicitAppUserModelID.get();
  // Any result other than S_OK, including S_FALSE, is reported.
  HRESULT hr = fn ? fn(id.c_str()) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  if (hr != S_OK) writeDiagnostic(appUserModelIDDiagnostic(static_cast<std::uint32_t>(hr)));
}

}  // namespace ov
