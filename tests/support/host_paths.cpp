/*
 * Turns paths the build hands over into Windows paths under Wine: absolute Linux paths gain the Z:
 * drive, others only change their slashes.
 */
#include "host_paths.h"

#include <string>

namespace ov::test {

std::filesystem::path hostPath(std::string_view buildPath) {
    std::string path(buildPath);
    if (path.empty() || path.front() != '/') return std::filesystem::path(path).make_preferred();
    return std::filesystem::path("Z:" + path).make_preferred();
}

std::filesystem::path builtBundleDir() { return hostPath(OV_TEST_BUNDLE_DIR); }

}  // namespace ov::test
