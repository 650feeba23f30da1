#pragma once

// The page commands' pure rules.

#include <string>
#include <string_view>

namespace ov {

// The page-zoom factor that a zoom step leads to from the current one: "in"
// and "out" move to the next of the 13 levels, anything else resets to 1.
double zoomTarget(double current, std::string_view step);

// The part of a path after its last slash or backslash; the whole path when
// it has neither.
std::string baseName(std::string_view path);

// A window title as a page gives it: white space, as the balloon texts trim
// it (no-break and ideographic spaces too), removed at both ends, and the
// application's name when nothing is left.
std::string windowTitle(std::string_view title);

}  // namespace ov
