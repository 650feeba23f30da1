/*
 * Computes where the mini call pop-up opens, and keeps its frame as JSON. miniFrameFrom is the
 * entry point. It prefers the saved frame, clamped by miniRestore into the work area that holds
 * its centre. Otherwise it puts the default size in the bottom-right of a chosen work area through
 * miniPlace. readMiniFrame and saveMiniFrame wrap file input and output around decodeMiniFrame and
 * miniFrameBytes. Both share one field table, so the keys written are the keys read.
 */
#include "minicall_place.h"

#include <algorithm>
#include <cmath>

#include "electrobun/os.h"
#include "json/json.h"
#include "userfiles.h"

namespace ov {

using electrobun::Rect;

namespace {

constexpr double kDefaultWidth = 340;
constexpr double kDefaultHeight = 400;
constexpr double kEdge = 24;
constexpr double kLowAreaMargin = 48;  // taken off a work area lower than the default height
// Used when the primary area is unknown or has no positive width.
constexpr Rect kFallbackArea{0, 0, 1280, 800};

// The written form's key order ("Height", "Width", "X", "Y") is the sorted
// one; reading matches keys in any case.
const json::Fields<Rect>& fileFields() {
  static const json::Fields<Rect> fields{
      {"Height", &Rect::Height},
      {"Width", &Rect::Width},
      {"X", &Rect::X},
      {"Y", &Rect::Y},
  };
  return fields;
}

}  // namespace

bool areaContains(const Rect& area, double x, double y) {
  return area.X <= x && x < area.X + area.Width && area.Y <= y && y < area.Y + area.Height;
}

Rect miniPlace(const Rect& area) {
  // Worked example: an area of 1920x1040 at 0,0 gives height 400 and the frame (1556, 616, 340,
  // 400); an area 420 high gives height min(400, 372) = 372.
  const double height = std::min(kDefaultHeight, area.Height - kLowAreaMargin);
  return Rect{area.X + area.Width - kDefaultWidth - kEdge, area.Y + area.Height - height - kEdge, kDefaultWidth,
              height};
}

std::optional<Rect> miniRestore(const Rect& frame, const std::vector<Rect>& areas) {
  // Written so that a NaN fails the test too.
  if (!(frame.Width >= kMiniMinWidth && frame.Height >= kMiniMinHeight)) return std::nullopt;
  // The centre, not a corner, picks the area, so a frame straddling two displays goes to the one
  // its middle lies in.
  const double cx = frame.X + frame.Width * 0.5;
  const double cy = frame.Y + frame.Height * 0.5;
  for (const Rect& area : areas) {
    if (!areaContains(area, cx, cy)) continue;
    Rect r;
    // Shrinking first keeps the clamp below valid: area.X + area.Width - r.Width is never below
    // area.X. For example, a frame (1900, 100, 340, 400) in area (0, 0, 1920, 1040) gets X =
    // min(1900, 1580) = 1580.
    r.Width = std::min(frame.Width, area.Width);
    r.Height = std::min(frame.Height, area.Height);
    r.X = std::min(std::max(frame.X, area.X), area.X + area.Width - r.Width);
    r.Y = std::min(std::max(frame.Y, area.Y), area.Y + area.Height - r.Height);
    return r;
  }
  return std::nullopt;
}

Rect miniFrameFrom(const miniPlaceInputs& in) {
  // A restore is tried only when both the file read and the work-area query succeeded; a failed
  // restore falls through to the default placement.
  if (in.saved && in.workAreas) {
    if (auto restored = miniRestore(*in.saved, *in.workAreas)) return *restored;
  }
  Rect area = kFallbackArea;
  if (in.primaryArea && in.primaryArea->Width > 0) area = *in.primaryArea;
  // The work area holding the main window's centre overrides the primary area; the first match in
  // the core's order wins.
  if (in.mainFrame && in.workAreas) {
    const double cx = in.mainFrame->X + in.mainFrame->Width * 0.5;
    const double cy = in.mainFrame->Y + in.mainFrame->Height * 0.5;
    for (const Rect& a : *in.workAreas) {
      if (areaContains(a, cx, cy)) {
        area = a;
        break;
      }
    }
  }
  return miniPlace(area);
}

std::optional<Rect> decodeMiniFrame(std::string_view text) {
  Rect frame;
  // A true result from json::decode is the failure case, which gives none.
  if (json::decode(text, frame, fileFields())) return std::nullopt;
  return frame;
}

std::optional<std::string> miniFrameBytes(const Rect& frame) {
  // The same size test as miniRestore, so a frame too small to restore is never written.
  if (!(frame.Width >= kMiniMinWidth && frame.Height >= kMiniMinHeight)) return std::nullopt;
  json::Encoded out = json::encode(frame, fileFields());  // refuses a number that is not finite
  if (!out) return std::nullopt;
  return std::move(out.text);
}

std::optional<Rect> readMiniFrame(const std::string& path) {
  auto text = electrobun::os::readFile(path);
  if (!text) return std::nullopt;
  return decodeMiniFrame(*text);
}

bool saveMiniFrame(const std::string& path, const Rect& frame) {
  auto bytes = miniFrameBytes(frame);
  if (!bytes) return false;
  return writeUserFile(path, *bytes).ok();
}

}  // namespace ov
