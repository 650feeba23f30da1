#pragma once

// The records of window creation: the frame, the style flags and the options
// with their defaults.

#include <array>
#include <string>

#include "electrobun/callbacks.h"

namespace electrobun {

// A frame in the core's screen coordinates; X and Y may be negative.
struct Rect {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
};

// Twelve style flags by position: [0] is style flag 1. Their meaning is the
// core's; it folds them into a style mask.
using WindowStyle = std::array<bool, 12>;

// Flags 2 to 5 set, the others clear.
WindowStyle StandardWindowStyle();

struct WindowOptions {
  std::string Title;
  Rect Frame;
  WindowStyle Style = StandardWindowStyle();
  std::string TitleBarStyle = "default";
  bool Flag1 = false;
  bool Flag2 = false;
  bool Flag3 = true;
  bool Flag4 = false;
  double Number1 = 0;
  double Number2 = 0;
  WindowCallbacks Callbacks;
};

// The title and frame given, every other field at its default.
WindowOptions NewWindowOptions(std::string title, Rect frame);

}  // namespace electrobun
