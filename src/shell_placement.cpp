// The main window's placement: read when the main window opens, written when
// it really closes, on quit, and 500 ms after the last of a series of moves
// and resizes.
#include "shell.h"

namespace ov {

std::optional<ov::savedState> shell::savedState() {
  return loadSavedState(stateFile(paths.UserData), [this] { return core.GetAllDisplays(); });
}

void shell::saveState(const std::shared_ptr<appWindow>& w) {
  std::optional<ov::savedState> previous = savedState();
  const bool maximized = core.IsWindowMaximized(w->id);
  const bool fullScreen = !maximized && core.IsWindowFullScreen(w->id);
  auto next = stateToSave(previous, maximized, fullScreen, [&] { return core.GetWindowFrame(w->id); });
  if (!next) return;
  // A failed write keeps the previous whole file; nobody is told.
  (void)writeSavedState(stateFile(paths.UserData), *next);
}

}  // namespace ov
