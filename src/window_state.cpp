/*
 * Turns the main window's placement into the JSON state file and back. Reading decodes the bytes,
 * rejects any frame usableFrame refuses, and only then asks the displays whether the frame
 * overlaps one of them. Saving starts from the previous record, takes the window's current frame
 * when it has a normal one, and applies the same usableFrame test. One field table drives both
 * decode and encode, so both sides use the same keys. positioned is cleared on every record that
 * decode or stateToSave returns, so only loadSavedState sets it.
 */
#include "window_state.h"

#include <cmath>

#include "electrobun/os.h"
#include "electrobun/paths.h"
#include "userfiles.h"

namespace ov {

const json::Fields<savedState>& savedStateFields() {
  // A function-local static, built on the first call and shared by decodeSavedState and
  // encodeSavedState.
  static const json::Fields<savedState> fields{
      {"X", &savedState::X},
      {"Y", &savedState::Y},
      {"Width", &savedState::Width},
      {"Height", &savedState::Height},
      {"Maximized", &savedState::Maximized},
  };
  return fields;
}

std::string stateFile(const std::string& userData) { return electrobun::joinPath({userData, kStateFileName}); }

bool usableFrame(const savedState& s) {
  // isfinite rejects NaN and infinities before the magnitude test; for example X = -150000 fails,
  // and Width = 300 passes within but fails the minimum width.
  auto within = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxStateExtent; };
  return within(s.X) && within(s.Y) && within(s.Width) && within(s.Height) && s.Width >= kMinStateWidth &&
         s.Height >= kMinStateHeight;
}

std::optional<savedState> decodeSavedState(std::string_view bytes) {
  savedState s;
  if (json::decode(bytes, s, savedStateFields())) return std::nullopt;
  if (!usableFrame(s)) return std::nullopt;
  // positioned is never a key of the file, so it is reset here and left for loadSavedState to work
  // out.
  s.positioned = false;
  return s;
}

bool onSomeDisplay(const savedState& s, const std::vector<electrobun::Display>& displays) {
  for (const auto& d : displays) {
    const electrobun::Rect& a = d.WorkArea;
    // Both axes need strict overlap: a work area at X 0, Width 1920 and a frame at X 1920 give 0 +
    // 1920 > 1920, which is false, so a frame just past the right edge is off that display.
    if (a.X + a.Width > s.X && s.X + s.Width > a.X && a.Y + a.Height > s.Y && s.Y + s.Height > a.Y) return true;
  }
  return false;
}

std::optional<savedState> loadSavedState(const std::string& path, const displayQuery& displays) {
  auto bytes = electrobun::os::readFile(path);
  if (!bytes) return std::nullopt;
  auto s = decodeSavedState(*bytes);
  if (!s) return std::nullopt;
  // The displays are queried only once the file has decoded into a usable record.
  auto all = displays();
  // A failed display query does not fail the load: the record is still returned, with positioned
  // false.
  s->positioned = all.ok() && onSomeDisplay(*s, *all);
  return s;
}

std::optional<savedState> stateToSave(const std::optional<savedState>& previous, bool maximized, bool fullScreen,
                                       const std::function<Result<electrobun::Rect>()>& frame) {
  // With no previous record the frame starts at all zeros.
  savedState next = previous.value_or(savedState{});
  next.positioned = false;
  next.Maximized = maximized;
  if (!maximized && !fullScreen) {
    auto f = frame();
    // An unreadable frame means nothing is written at all, not a record with a stale frame.
    if (!f) return std::nullopt;
    next.X = f->X;
    next.Y = f->Y;
    next.Width = f->Width;
    next.Height = f->Height;
  }
  // A frame that reading would refuse is not worth writing: the file keeps
  // its last good placement instead. This also covers a maximised window
  // with no normal frame saved before (all zero).
  if (!usableFrame(next)) return std::nullopt;
  return next;
}

Result<std::string> encodeSavedState(const savedState& s) {
  json::Encoded out = json::encode(s, savedStateFields());
  // An encoding failure comes back as an Error carrying the encoder's text.
  if (!out) return Error(out.error->text);
  return std::move(out.text);
}

Status writeSavedState(const std::string& path, const savedState& s, const std::function<bool()>& midWrite) {
  auto bytes = encodeSavedState(s);
  if (!bytes) return std::move(bytes).error();
  // An encoding failure returns before writeUserFile is called, so the file is not touched.
  return writeUserFile(path, *bytes, midWrite);
}

}  // namespace ov
