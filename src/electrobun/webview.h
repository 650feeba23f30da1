#pragma once

// The option record of web-view creation with its defaults.

#include <cstdint>
#include <string>

#include "electrobun/callbacks.h"
#include "electrobun/window.h"

namespace electrobun {

struct WebviewOptions {
  std::uint32_t WindowID = 0;
  std::uint32_t SecondID = 0;
  std::string Renderer = "native";
  std::string URL;
  Rect Frame;
  bool Flag1 = true;
  std::string Partition;
  std::string SecretKey;
  std::string Preload;
  std::string ViewsRoot;
  bool ProtocolFlag1 = true;  // both go to setNextWebviewAllowedProtocols
  bool ProtocolFlag2 = false;
  bool Flag2 = false;
  bool Flag3 = false;
  bool Flag4 = false;
  bool Flag5 = false;
  WebviewCallbacks Callbacks;
};

// A web view of the given size at (0, 0) in the window, showing url; every
// other field at its default.
WebviewOptions NewWebviewOptions(std::uint32_t windowID, std::string url, double width,
                                 double height);

// A message that a page left in the core's queue for the host.
struct QueuedHostMessage {
  std::uint32_t Webview = 0;  // the web view that sent it
  std::string Message;
  bool Found = false;  // false: the queue was empty
};

}  // namespace electrobun
