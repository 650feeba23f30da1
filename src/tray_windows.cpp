/*
 * Resolves GetSystemMetrics from user32 at run time; the small-icon width is 0 when that lookup
 * fails.
 */
#include "tray_windows.h"

#include <windows.h>

#include "sys_windows.h"

namespace ov {

namespace {

constinit sys::proc<decltype(::GetSystemMetrics)> getSystemMetrics{sys::user32, "GetSystemMetrics"};

}  // namespace

int systemSmallIconWidth() {
  auto fn = getSystemMetrics.get();
  return fn ? fn(SM_CXSMICON) : 0;
}

}  // namespace ov
