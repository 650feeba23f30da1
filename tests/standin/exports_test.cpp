#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bundle.h"
#include "library.h"

using namespace ov::test;

namespace {

// Every function that the application resolves from the core library, in its
// order.
const std::vector<std::string> kRequired = {
    "electrobun_core_last_error", "electrobun_core_run_main_thread", "configureWebviewRuntime",
    "getWindowStyle", "createWindow", "createWebview", "setNextWebviewAllowedProtocols", "createWGPUView",
    "setWindowTitle", "minimizeWindow", "restoreWindow", "isWindowMinimized", "maximizeWindow",
    "unmaximizeWindow", "isWindowMaximized", "setWindowFullScreen", "isWindowFullScreen",
    "setWindowAlwaysOnTop", "isWindowAlwaysOnTop", "setWindowVisibleOnAllWorkspaces",
    "isWindowVisibleOnAllWorkspaces", "showWindow", "activateWindow", "hideWindow", "isWindowVisible",
    "setWindowButtonPosition", "getWindowButtonPosition", "setWindowPosition", "centerWindow",
    "setWindowSize", "setWindowFrame", "getWindowFrame", "closeWindow", "requestWindowClose",
    "resizeWebview", "loadURLInWebView", "loadHTMLInWebView", "webviewCanGoBack", "webviewCanGoForward",
    "webviewGoBack", "webviewGoForward", "webviewReload", "webviewRemove", "setWebviewHTMLContent",
    "webviewSetTransparent", "webviewSetPassthrough", "webviewSetHidden", "webviewSetSpellCheck",
    "setWebviewNavigationRules", "webviewFindInPage", "webviewStopFind", "webviewOpenDevTools",
    "webviewCloseDevTools", "webviewToggleDevTools", "webviewSetPageZoom", "webviewGetPageZoom",
    "sendInternalMessageToWebview", "setWGPUViewFrame", "resizeWGPUView", "setWGPUViewTransparent",
    "setWGPUViewPassthrough", "setWGPUViewHidden", "removeWGPUView", "getWGPUViewPointer",
    "getWGPUViewNativeHandle", "runWGPUViewTest", "toggleWGPUViewTestShader",
    "sendHostMessageToWebviewViaTransport", "popNextQueuedHostMessage", "freeCoreString",
    "evaluateJavaScriptWithNoCompletion", "createTray", "showTray", "hideTray", "setTrayTitle",
    "removeTray", "getTrayBounds", "setDockIconVisible", "isDockIconVisible", "getPrimaryDisplay",
    "getAllDisplays", "getCursorScreenPoint", "captureScreenRegion", "moveToTrash", "showItemInFolder",
    "openExternal", "openPath", "showNotification", "clipboardReadText", "clipboardWriteText",
    "clipboardClear", "clipboardAvailableFormats", "setApplicationMenu", "showContextMenu",
    "openFileDialog", "showMessageBox", "setGlobalShortcutCallback", "registerGlobalShortcut",
    "unregisterGlobalShortcut", "unregisterAllGlobalShortcuts", "isGlobalShortcutRegistered",
    "sessionGetCookies", "sessionSetCookie", "sessionRemoveCookie", "sessionClearCookies",
    "sessionClearStorageData", "setURLOpenHandler", "setAppReopenHandler", "setQuitRequestedHandler",
    "setExitOnLastWindowClosed", "stopEventLoop", "waitForShutdownComplete", "forceExit",
    "wgpuCreateSurfaceForView", "wgpuCreateAdapterDeviceMainThread", "wgpuSurfaceConfigureMainThread",
    "wgpuSurfaceGetCurrentTextureMainThread", "wgpuSurfacePresentMainThread"};
// Tray names kept outside the required list but checked alongside it, so the no_tray_menu and
// no_tray_image variants each show exactly one gap.
const std::vector<std::string> kTrayExtras = {"setTrayMenu", "setTrayImage"};

// One test case: a display name, which build of the core to load, and the names that build must
// not export; every other checked name must resolve.
struct Variant {
    const char* name;
    CoreVariant variant;
    std::set<std::string> missing;
};

// Lets gtest print a parameter as its name rather than as the raw bytes of the struct.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class Exports : public testing::TestWithParam<Variant> {};

}  // namespace

TEST_P(Exports, EachLibraryLacksExactlyItsMissingNames) {
    const Variant& v = GetParam();
    auto library = Library::load(coreVariantDir(v.variant) / "ElectrobunCore.dll");
    ASSERT_TRUE(library);
    // Pins the list length, so a name added to or dropped from kRequired fails here instead of
    // shifting what is checked unnoticed.
    ASSERT_EQ(kRequired.size(), 118u);
    std::vector<std::string> all = kRequired;
    all.insert(all.end(), kTrayExtras.begin(), kTrayExtras.end());
    // No variant lists standin_command as missing, so it must resolve in every build.
    all.push_back("standin_command");
    for (const auto& name : all) {
        // The two sides agree when a name resolves and is not listed, or fails to resolve and is
        // listed; any other mix fails, with the offending name streamed into the message.
        EXPECT_EQ(library->symbol(name.c_str()) == nullptr, v.missing.count(name) == 1) << name;
    }
}

// The lambda names each instance by its variant, giving names such as
// Variants/Exports.EachLibraryLacksExactlyItsMissingNames/no_tray_menu; no_force_exit is the one
// variant that lacks two names.
INSTANTIATE_TEST_SUITE_P(
    Variants, Exports,
    testing::Values(Variant{"full", CoreVariant::Full, {}},
                    Variant{"no_force_exit", CoreVariant::NoForceExit, {"forceExit", "wgpuSurfacePresentMainThread"}},
                    Variant{"no_tray_menu", CoreVariant::NoTrayMenu, {"setTrayMenu"}},
                    Variant{"no_tray_image", CoreVariant::NoTrayImage, {"setTrayImage"}}),
    [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });
