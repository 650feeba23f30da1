#pragma once

#include <string_view>

namespace electrobun {

// True when name may stand as the last part of the per-user application
// folders: one plain folder name of at most 256 bytes.
bool isSafeInstallRootName(std::string_view name);

}  // namespace electrobun
