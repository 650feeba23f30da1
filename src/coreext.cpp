#include "coreext.h"

#include "coreext_c.h"
#include "electrobun/paths.h"

namespace ov {

// The strings below are copies made for the call: std::string keeps its bytes
// NUL-terminated, and the core reads up to the first NUL.

void coreExt::SetTrayMenu(std::uint32_t tray, const std::string& menu) const {
  if (!setTrayMenu) return;
  const std::string copy = menu;
  ov_set_tray_menu(setTrayMenu, tray, copy.c_str());
}

bool coreExt::SetTrayImage(std::uint32_t tray, const std::string& path) const {
  if (!setTrayImage) return false;
  const std::string copy = path;
  ov_set_tray_image(setTrayImage, tray, copy.c_str());
  return true;
}

Result<coreExt> loadCoreExt(const std::string& folder) {
  const std::string library = electrobun::joinPath({folder, "ElectrobunCore.dll"});
  // Already loaded by the binding: this only raises its reference count.
  void* module = ov_open(library.c_str());
  if (!module) return Error("can't open Electrobun's core");

  coreExt ext;
  const std::string menu = "setTrayMenu";
  ext.setTrayMenu = ov_sym(module, menu.c_str());
  if (!ext.setTrayMenu) return Error("Electrobun's core has no " + menu);
  ext.setTrayImage = ov_sym(module, "setTrayImage");
  return ext;
}

}  // namespace ov
