// A temporary copy of the built bundle (bin/ and Resources/), with any files
// left out, replaced or added, and any variant of the stand-in core library.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace ov::test {

enum class CoreVariant {
    Full,         // all required exports and both tray extras
    NoForceExit,  // lacks forceExit and wgpuSurfacePresentMainThread
    NoTrayMenu,   // lacks setTrayMenu
    NoTrayImage,  // lacks setTrayImage
    Missing,      // no ElectrobunCore.dll at all
};
// The folder that holds that variant's ElectrobunCore.dll (not for Missing).
std::filesystem::path coreVariantDir(CoreVariant variant);

// Which build of the application the bundle holds as bin/ostrel-vane.exe.
enum class AppBuild {
    // The test build, whose single-instance endpoint runs over loopback TCP
    // (Wine has no AF_UNIX): hand-offs between processes work under Wine.
    Loopback,
    // The shipped executable (AF_UNIX endpoint): under Wine it cannot listen,
    // says so on standard error and runs without an endpoint.
    Shipped,
};

struct BundleOptions {
    AppBuild app = AppBuild::Loopback;
    CoreVariant core = CoreVariant::Full;
    // Paths relative to the bundle root, with forward slashes
    // ("bin/launcher.exe", "Resources/build.json"), left out of the copy.
    std::vector<std::string> omit;
    // Paths relative to the bundle root and their whole content, written over
    // the copy.
    std::map<std::string, std::string> files;
    // The start of the bundle folder's name in the temporary folder.
    std::filesystem::path folderName = "ov-bundle";
};

class Bundle {
public:
    explicit Bundle(const BundleOptions& options = {});

    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path bin() const { return root() / "bin"; }
    std::filesystem::path resources() const { return root() / "Resources"; }
    std::filesystem::path exe() const { return bin() / "ostrel-vane.exe"; }
    // A folder of the bundle's own for anything else a test keeps (user
    // folders, journals, logs); removed with the bundle.
    std::filesystem::path scratch() const { return root() / "scratch"; }

private:
    TempDir dir_;
};

}  // namespace ov::test
