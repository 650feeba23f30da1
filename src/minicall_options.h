#pragma once

// The option values with which the mini call window and its web view are
// created: a small frameless pop-up, apart from the application windows'
// options.

#include <cstdint>
#include <string>
#include <string_view>

#include "electrobun/callbacks.h"
#include "electrobun/webview.h"
#include "electrobun/window.h"

namespace ov {

// The pop-up's page, on the application origin.
inline constexpr std::string_view kMiniPage = "/call-mini";

// The pop-up's window handlers; it has no focus, blur or key handler, so it
// never becomes the focused window.
struct miniWindowHandlers {
  electrobun::WindowCloseHandler Close;
  electrobun::WindowShouldCloseHandler ShouldClose;
  electrobun::WindowMoveHandler Move;
  electrobun::WindowResizeHandler Resize;
};

electrobun::WindowOptions miniWindowOptions(const electrobun::Rect& frame, miniWindowHandlers handlers);

// What the shell gives every web view of its own.
struct miniWebviewInputs {
  std::uint32_t window = 0;  // the pop-up's window id
  std::string url;           // the pop-up's page
  electrobun::Rect frame;    // the window's frame; the view fills it
  std::string webviewKey;
  std::string preload;
  electrobun::WebviewEventHandler event;
  electrobun::WebviewPostMessageHandler hostBridge;
};

electrobun::WebviewOptions miniWebviewOptions(miniWebviewInputs in);

}  // namespace ov
