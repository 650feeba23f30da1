// Paths that the build hands to tests as compile definitions are Linux paths;
// under Wine the Linux root is drive Z:.
#pragma once

#include <filesystem>
#include <string_view>

namespace ov::test {

// "/x/y" becomes "Z:\x\y"; a path that already names a drive stays as it is.
std::filesystem::path hostPath(std::string_view buildPath);

// The assembled bundle of the build (bin/, Resources/).
std::filesystem::path builtBundleDir();

}  // namespace ov::test
