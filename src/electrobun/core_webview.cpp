// The web-view runtime, web-view creation and commands, and the core's queue of
// messages from pages.
#include <utility>

#include "electrobun/core.h"
#include "electrobun/core_commands.h"
#include "electrobun/os.h"
#include "electrobun/paths.h"
#include "electrobun/trampolines.h"

namespace electrobun {

// Leaves every option but the window, URL and frame at its default. The frame always starts at the
// origin, so (7, url, 800, 600) gives Frame {0, 0, 800, 600}.
WebviewOptions NewWebviewOptions(std::uint32_t windowID, std::string url, double width,
                                 double height) {
  WebviewOptions options;
  options.WindowID = windowID;
  options.URL = std::move(url);
  options.Frame = Rect{0, 0, width, height};
  return options;
}

// value goes to the core unchanged. A failed read returns at once, so a missing preload-full.js is
// reported and preload-sandboxed.js is never opened.
ov::Status Core::ConfigureWebviewRuntimeFromExecutableDir(const BundlePaths& bundle,
                                                          std::uint32_t value) const {
  // Both files are read before either is converted.
  auto full = os::readFile(joinPath({bundle.ResourcesDir, "preload-full.js"}));
  if (!full) return std::move(full).error();
  auto sandboxed = os::readFile(joinPath({bundle.ResourcesDir, "preload-sandboxed.js"}));
  if (!sandboxed) return std::move(sandboxed).error();

  // Each label is the file name, so a NUL byte inside preload-full.js gives "preload-full.js
  // contains an interior null byte", and the core is not called.
  auto texts = cStrings({{*full, "preload-full.js"}, {*sandboxed, "preload-sandboxed.js"}});
  if (!texts) return std::move(texts).error();
  const auto& [cFull, cSandboxed] = *texts;

  // The trampoline's answer is the failure test here, not the last-error rule. The C copies stay
  // alive until this function returns.
  if (!eb_call_configure_webview_runtime(symbol("configureWebviewRuntime"), value, cFull.get(),
                                         cSandboxed.get())) {
    return ov::Error(LastError());
  }
  return {};
}

ov::Result<std::uint32_t> Core::CreateWebview(const WebviewOptions& options) const {
  // If any of the six texts is refused, the function returns before setNextWebviewAllowedProtocols
  // runs. That pending setting is then not left behind for an unrelated web view.
  auto texts = cStrings({{options.Renderer, "renderer"},
                         {options.URL, "webview url"},
                         {options.Partition, "partition"},
                         {options.SecretKey, "secret key"},
                         {options.Preload, "preload"},
                         {options.ViewsRoot, "views root"}});
  if (!texts) return std::move(texts).error();
  const auto& [renderer, url, partition, secretKey, preload, viewsRoot] = *texts;

  // BunBridge serves for host-bridge messages when there is no HostBridge.
  WebviewCallbacks callbacks = options.Callbacks;
  if (!callbacks.HostBridge) callbacks.HostBridge = callbacks.BunBridge;

  // Applies to the next web view the core creates; nothing to check.
  eb_call_bool_bool(symbol("setNextWebviewAllowedProtocols"), cbool(options.ProtocolFlag1),
                    cbool(options.ProtocolFlag2));

  const Rect& f = options.Frame;
  // The core learns only whether each handler exists, as 1 or 0. BunBridge is never passed itself:
  // with only BunBridge set, the host-bridge flag is 1 because of the substitution above.
  const std::uint32_t id = eb_call_create_webview(
      symbol("createWebview"), options.WindowID, options.SecondID, renderer.get(), url.get(), f.X,
      f.Y, f.Width, f.Height, cbool(options.Flag1), partition.get(),
      cbool(bool(callbacks.DecideNavigation)), cbool(bool(callbacks.Event)),
      cbool(bool(callbacks.EventBridge)), cbool(bool(callbacks.HostBridge)),
      cbool(bool(callbacks.InternalBridge)), secretKey.get(), preload.get(), viewsRoot.get(),
      cbool(options.Flag2), cbool(options.Flag3), cbool(options.Flag4), cbool(options.Flag5));
  // An id of 0 is the core's failure. No callbacks are registered, so the substituted record is
  // dropped.
  if (id == 0) return ov::Error(LastError());

  // The record is stored with the substituted HostBridge, so the dispatchers never need BunBridge.
  registerWebviewCallbacks(id, callbacks);
  return id;
}

ov::Status Core::ReloadWebview(std::uint32_t webview) const {
  return idCommand(*this, "webviewReload", webview);
}

ov::Status Core::SetWebviewNavigationRules(std::uint32_t webview,
                                           const std::string& rulesJSON) const {
  return idTextCommand(*this, "setWebviewNavigationRules", webview, rulesJSON,
                       "navigation rules json");
}

ov::Status Core::ToggleWebviewDevtools(std::uint32_t webview) const {
  return idCommand(*this, "webviewToggleDevTools", webview);
}

ov::Status Core::SetWebviewPageZoom(std::uint32_t webview, double factor) const {
  // The zoom is a command and follows the last-error rule, while the matching getter below reads
  // no error.
  eb_call_u32_f64(symbol("webviewSetPageZoom"), webview, factor);
  return ensureLastCallSucceeded();
}

double Core::GetWebviewPageZoom(std::uint32_t webview) const {
  return eb_call_u32_f64_ret(symbol("webviewGetPageZoom"), webview);
}

ov::Status Core::EvaluateJavaScriptWithNoCompletion(std::uint32_t webview,
                                                    const std::string& script) const {
  return idTextCommand(*this, "evaluateJavaScriptWithNoCompletion", webview, script, "javascript");
}

// A null pointer from the core means the queue is empty, and the default QueuedHostMessage is
// returned.
QueuedHostMessage Core::PopNextQueuedHostMessageString() const {
  std::uint32_t webview = 0;
  const char* message = eb_call_pop_host_message(symbol("popNextQueuedHostMessage"), &webview);
  if (!message) return {};
  // The text is ours: copy it, then hand the core's string back exactly once.
  QueuedHostMessage popped{webview, cConstString(message), true};
  // The pointer must not be used after this call, which is why the copy is made first.
  eb_call_free_core_string(symbol("freeCoreString"), message);
  return popped;
}

}  // namespace electrobun
