#pragma once

// The core library's two tray functions that the binding leaves out:
// setTrayMenu (required for the record to exist) and setTrayImage (optional).

#include <cstdint>
#include <optional>
#include <string>

#include "electrobun/error.h"

namespace ov {

// Built once by loadCoreExt and read-only afterwards. The addresses are only
// handed back to the shell's C part, which calls them. A default record (both
// null) stands for "no record": its operations do nothing.
struct coreExt {
  void* setTrayMenu = nullptr;   // never null in a record that loadCoreExt returns
  void* setTrayImage = nullptr;  // null when the core does not export it

  // Hands the menu text to the core's setTrayMenu for that tray.
  void SetTrayMenu(std::uint32_t tray, const std::string& menu) const;
  // True when the call was made; false without setTrayImage.
  bool SetTrayImage(std::uint32_t tray, const std::string& path) const;
};

// Opens ElectrobunCore.dll in folder a second time and looks both functions
// up. The module handle is neither kept nor closed: the library stays loaded
// for the life of the process anyway.
Result<coreExt> loadCoreExt(const std::string& folder);

}  // namespace ov
