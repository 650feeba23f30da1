#pragma once

// The main window's placement: its last normal frame and whether it was
// maximised, kept in "window-state.json" in the user-data folder so that the
// window reopens where the user left it.
//
// Everything here is free of the core: the shell hands in what it read from
// the core (displays, the window's state and frame) and gets back the record
// to use or to write.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "electrobun/error.h"
#include "electrobun/tray.h"
#include "json/json.h"

namespace ov {

struct savedState {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  bool Maximized = false;
  // The frame overlaps the work area of at least one display. Worked out when
  // the file is read; never stored.
  bool positioned = false;
};

// "X", "Y", "Width", "Height", "Maximized", in that order (positioned is not
// a field of the file).
const json::Fields<savedState>& savedStateFields();

// A frame smaller than this is no placement (420 x 560 itself is one).
inline constexpr double kMinStateWidth = 420;
inline constexpr double kMinStateHeight = 560;
// No desktop is anywhere near this many pixels across, and a frame beyond it
// would overflow the 32-bit coordinates that windows are placed with.
inline constexpr double kMaxStateExtent = 100000;

// The file's name in the user-data folder, and its full path there.
inline constexpr std::string_view kStateFileName = "window-state.json";
std::string stateFile(const std::string& userData);

// The frame is one a window can be opened with: at least 420 x 560, and no
// coordinate or size beyond kMaxStateExtent.
bool usableFrame(const savedState& s);

// The file's bytes as a record; nothing when they are not a JSON object of
// the right kinds (null reads as a zero record) or the frame is not usable.
// positioned is left false.
std::optional<savedState> decodeSavedState(std::string_view bytes);

// Whether frame F overlaps the work area A of at least one display, strictly
// on both axes: a frame that only touches an edge does not count.
bool onSomeDisplay(const savedState& s, const std::vector<electrobun::Display>& displays);

using displayQuery = std::function<Result<std::vector<electrobun::Display>>()>;

// shell.savedState: reads the file at path; a usable record gets positioned
// from the displays (queried only then; a failed query leaves it false).
// Nothing when the file is missing, unreadable, damaged or too small.
std::optional<savedState> loadSavedState(const std::string& path, const displayQuery& displays);

// What shell.saveState writes, given the placement read before (or nothing)
// and the window's state now. frame is asked only for a window that is
// neither maximised nor full screen. A maximised or full-screen window keeps
// the previous normal frame. Nothing when there is nothing worth writing: no
// frame could be read, it is not usable, or there is no previous frame to
// keep.
std::optional<savedState> stateToSave(const std::optional<savedState>& previous, bool maximized, bool fullScreen,
                                       const std::function<Result<electrobun::Rect>()>& frame);

// The file's exact bytes: compact JSON, the five keys in order, numbers in
// their shortest form, no final line break.
Result<std::string> encodeSavedState(const savedState& s);

// Writes the record whole to path through the atomic per-user write, so that
// a failed or killed write leaves the previous file. midWrite: as for
// writeUserFile (tests fail a write half way with it).
Status writeSavedState(const std::string& path, const savedState& s, const std::function<bool()>& midWrite = {});

}  // namespace ov
