/*
 * Builds a test bundle by copying the built bundle into a fresh temporary folder. It then applies
 * the options in a fixed order: the application build, the core library variant, the omitted paths
 * and, last, the written files, which go over anything the earlier steps left.
 */
#include "bundle.h"

#include "host_paths.h"
#include "standin_client.h"

namespace ov::test {

// Full and Missing fall to the default, but the constructor never calls this for either of them.
std::filesystem::path coreVariantDir(CoreVariant variant) {
    switch (variant) {
    case CoreVariant::NoForceExit: return hostPath(OV_TEST_CORE_NO_FORCE_EXIT_DIR);
    case CoreVariant::NoTrayMenu: return hostPath(OV_TEST_CORE_NO_TRAY_MENU_DIR);
    case CoreVariant::NoTrayImage: return hostPath(OV_TEST_CORE_NO_TRAY_IMAGE_DIR);
    default: return builtCoreDir();
    }
}

Bundle::Bundle(const BundleOptions& options) : dir_(options.folderName) {
    namespace fs = std::filesystem;
    fs::copy(builtBundleDir(), root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(scratch());
    if (options.app == AppBuild::Loopback)
        fs::copy_file(hostPath(OV_TEST_LOOPBACK_APP), exe(), fs::copy_options::overwrite_existing);
    const fs::path core = bin() / "ElectrobunCore.dll";
    // Full keeps the core from the copy, Missing deletes it, and each other variant writes its own
    // DLL over it.
    if (options.core == CoreVariant::Missing) {
        fs::remove(core);
    } else if (options.core != CoreVariant::Full) {
        fs::copy_file(coreVariantDir(options.core) / "ElectrobunCore.dll", core, fs::copy_options::overwrite_existing);
    }
    for (const auto& relative : options.omit) fs::remove_all(root() / fs::path(relative).make_preferred());
    for (const auto& [relative, content] : options.files) writeFile(root() / fs::path(relative).make_preferred(), content);
}

}  // namespace ov::test
