#pragma once

// Where the mini call window goes: its saved placement brought back into the
// work area that holds its centre, or else the bottom-right corner of the
// work area of the main window's display. The placement is kept in the
// per-user file "call-mini.json".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "electrobun/window.h"

namespace ov {

inline constexpr std::string_view kMiniFileName = "call-mini.json";

// A frame smaller than this is neither restored nor saved.
inline constexpr double kMiniMinWidth = 220;
inline constexpr double kMiniMinHeight = 180;

// The default frame in a work area: 340 x 400 (less high when the area is
// low), 24 from its right and bottom edges.
electrobun::Rect miniPlace(const electrobun::Rect& area);

// The saved frame moved and shrunk into the first work area that holds its
// centre; none when it is too small or its centre lies in no work area.
std::optional<electrobun::Rect> miniRestore(const electrobun::Rect& frame,
                                            const std::vector<electrobun::Rect>& areas);

// Whether the area holds the point; its right and bottom edges do not.
bool areaContains(const electrobun::Rect& area, double x, double y);

// What the core and the file said; absent where a query or read failed.
struct miniPlaceInputs {
  std::optional<electrobun::Rect> saved;                  // from "call-mini.json"
  std::optional<std::vector<electrobun::Rect>> workAreas;  // every display's, in the core's order
  std::optional<electrobun::Rect> primaryArea;            // the primary display's work area
  std::optional<electrobun::Rect> mainFrame;              // the main window's frame
};

// The frame of a new pop-up.
electrobun::Rect miniFrameFrom(const miniPlaceInputs& in);

// The frame that "call-mini.json" holds: keys "X", "Y", "Width", "Height"
// (any case), a missing one 0. None when the text does not decode.
std::optional<electrobun::Rect> decodeMiniFrame(std::string_view text);

// The file's bytes for a frame: {"Height":..,"Width":..,"X":..,"Y":..}. None
// when the frame is too small to save or not finite.
std::optional<std::string> miniFrameBytes(const electrobun::Rect& frame);

// Reads the saved frame; none when the file is missing, unreadable or bad.
std::optional<electrobun::Rect> readMiniFrame(const std::string& path);

// Writes the frame whole and atomically; false when nothing was written.
bool saveMiniFrame(const std::string& path, const electrobun::Rect& frame);

}  // namespace ov
