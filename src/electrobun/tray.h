#pragma once

// What the tray, display and desktop operations exchange with the core.

#include <cstdint>

#include "electrobun/window.h"

namespace electrobun {

// One screen as the core reports it (JSON keys "id", "bounds", "workArea",
// "scaleFactor", "isPrimary"; a Rect's keys are "x", "y", "width", "height").
struct Display {
  std::int64_t ID = 0;
  Rect Bounds;
  Rect WorkArea;
  double ScaleFactor = 0;
  bool IsPrimary = false;
};

}  // namespace electrobun
