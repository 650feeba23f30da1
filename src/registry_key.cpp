/*
 * Provides move assignment and destruction for the owning registry-key handle; RegCloseKey is
 * resolved at run time from advapi32.
 */
#include "registry_key.h"

#include <windows.h>

#include "electrobun/system_library.h"

namespace ov {

namespace {
constinit sys::proc<decltype(::RegCloseKey)> regCloseKey{sys::advapi32, "RegCloseKey"};
}  // namespace

registryKey& registryKey::operator=(registryKey&& o) noexcept {
  if (this != &o) {
    // The old handle goes into a temporary, whose destructor closes it at the end of this block,
    // after ownership has moved.
    registryKey old(key_);
    key_ = o.key_;
    o.key_ = nullptr;
  }
  return *this;
}

registryKey::~registryKey() {
  // A null or moved-from key is skipped.
  if (key_) regCloseKey(static_cast<HKEY>(key_));
}

}  // namespace ov
