/*
 * Builds the creation options for the mini call pop-up and its web view. Each function starts from
 * the library's defaults for a titled window or a sized web view, overwrites style, flags and
 * callbacks with fixed values, and moves the caller's handlers and strings in. Both take their
 * inputs by value so those members can be moved rather than copied.
 */
#include "minicall_options.h"

#include <utility>

namespace ov {

electrobun::WindowOptions miniWindowOptions(const electrobun::Rect& frame, miniWindowHandlers handlers) {
  electrobun::WindowOptions o = electrobun::NewWindowOptions("Ostrel Vane", frame);
  // The style is reset to a default-constructed one before the three entries are set, so whatever
  // style NewWindowOptions chose is discarded.
  o.Style = electrobun::WindowStyle{};
  o.Style[0] = o.Style[2] = o.Style[4] = true;  // flags 1, 3 and 5
  o.TitleBarStyle = "hidden";
  o.Flag1 = o.Flag2 = o.Flag3 = o.Flag4 = false;
  o.Number1 = o.Number2 = 0;
  // Callbacks are replaced wholesale, so only the four handlers moved in below come from the
  // caller; every other callback keeps its default-constructed value.
  o.Callbacks = electrobun::WindowCallbacks{};
  o.Callbacks.Close = std::move(handlers.Close);
  o.Callbacks.ShouldClose = std::move(handlers.ShouldClose);
  o.Callbacks.Move = std::move(handlers.Move);
  o.Callbacks.Resize = std::move(handlers.Resize);
  return o;
}

electrobun::WebviewOptions miniWebviewOptions(miniWebviewInputs in) {
  electrobun::WebviewOptions o =
      electrobun::NewWebviewOptions(in.window, std::move(in.url), in.frame.Width, in.frame.Height);
  o.SecondID = 0;
  o.Renderer = "native";
  o.Flag1 = true;
  o.Partition = "persist:ostrel-vane";
  o.SecretKey = std::move(in.webviewKey);
  o.Preload = std::move(in.preload);
  o.ViewsRoot = "";
  o.ProtocolFlag1 = o.ProtocolFlag2 = false;
  o.Flag2 = o.Flag3 = o.Flag4 = o.Flag5 = false;
  o.Callbacks = electrobun::WebviewCallbacks{};
  // Every navigation is let through at this level.
  o.Callbacks.DecideNavigation = electrobun::AllowAllNavigation;
  o.Callbacks.Event = std::move(in.event);
  o.Callbacks.EventBridge = electrobun::NoopWebviewPostMessage;
  // The page's messages to the host reach the caller's handler.
  o.Callbacks.HostBridge = std::move(in.hostBridge);
  return o;
}

}  // namespace ov
