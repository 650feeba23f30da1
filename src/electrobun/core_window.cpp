// Window creation and the one-window commands and queries.
#include <utility>

#include "electrobun/core.h"
#include "electrobun/core_commands.h"
#include "electrobun/trampolines.h"

namespace electrobun {

// Sets style entries 1 through 4 to true. Entries 0 and 5 to 11 stay false, the value-initialised
// default.
WindowStyle StandardWindowStyle() {
  WindowStyle style{};
  style[1] = style[2] = style[3] = style[4] = true;
  return style;
}

// Only the title and frame are set; every other option keeps its default.
WindowOptions NewWindowOptions(std::string title, Rect frame) {
  WindowOptions options;
  options.Title = std::move(title);
  options.Frame = frame;
  return options;
}

// The flow is two text copies, then a style mask from the core, then the window itself. A refused
// text returns before the core is touched at all.
ov::Result<std::uint32_t> Core::CreateWindow(const WindowOptions& options) const {
  auto texts =
      cStrings({{options.Title, "window title"}, {options.TitleBarStyle, "title bar style"}});
  if (!texts) return std::move(texts).error();
  const auto& [title, titleBarStyle] = *texts;

  const WindowStyle& s = options.Style;
  // The twelve style entries go to the core in index order, and its mask is passed straight to
  // createWindow. This call has no failure test of its own.
  const std::uint32_t styleMask = eb_call_get_window_style(
      symbol("getWindowStyle"), cbool(s[0]), cbool(s[1]), cbool(s[2]), cbool(s[3]), cbool(s[4]),
      cbool(s[5]), cbool(s[6]), cbool(s[7]), cbool(s[8]), cbool(s[9]), cbool(s[10]), cbool(s[11]));

  // Each handler's presence is passed as 1 or 0, so an empty handler tells the core not to raise
  // that event.
  const WindowCallbacks& cb = options.Callbacks;
  const Rect& f = options.Frame;
  // The core takes should-close last, unlike the record's order.
  const std::uint32_t id = eb_call_create_window(
      symbol("createWindow"), f.X, f.Y, f.Width, f.Height, styleMask, titleBarStyle.get(),
      cbool(options.Flag1), title.get(), cbool(options.Flag2), cbool(options.Flag3),
      cbool(options.Flag4), options.Number1, options.Number2, cbool(bool(cb.Close)),
      cbool(bool(cb.Move)), cbool(bool(cb.Resize)), cbool(bool(cb.Focus)), cbool(bool(cb.Blur)),
      cbool(bool(cb.Key)), cbool(bool(cb.ShouldClose)));
  // An id of 0 is the core's failure, and no record is registered for it.
  if (id == 0) return ov::Error(LastError());

  // Only now is the id known: events raised while the core was still creating
  // the window found no record and were dropped.
  registerWindowCallbacks(id, cb);
  return id;
}

ov::Status Core::SetWindowTitle(std::uint32_t window, const std::string& title) const {
  return idTextCommand(*this, "setWindowTitle", window, title, "window title");
}

// Each command resolves its core function by name. The name must be one of kRequiredCoreFunctions,
// because symbol gives nullptr for any other name.
ov::Status Core::MinimizeWindow(std::uint32_t window) const {
  return idCommand(*this, "minimizeWindow", window);
}

ov::Status Core::RestoreWindow(std::uint32_t window) const {
  return idCommand(*this, "restoreWindow", window);
}

ov::Status Core::MaximizeWindow(std::uint32_t window) const {
  return idCommand(*this, "maximizeWindow", window);
}

ov::Status Core::UnmaximizeWindow(std::uint32_t window) const {
  return idCommand(*this, "unmaximizeWindow", window);
}

ov::Status Core::ActivateWindow(std::uint32_t window) const {
  return idCommand(*this, "activateWindow", window);
}

ov::Status Core::HideWindow(std::uint32_t window) const {
  return idCommand(*this, "hideWindow", window);
}

ov::Status Core::CloseWindow(std::uint32_t window) const {
  return idCommand(*this, "closeWindow", window);
}

namespace {

// This is the id-and-flag command shape, under the same last-error rule as idCommand. The flag is
// converted with cbool before the call.
ov::Status idFlagCommand(const Core& core, const char* function, std::uint32_t id, bool flag) {
  eb_call_u32_bool(core.symbol(function), id, cbool(flag));
  return core.ensureLastCallSucceeded();
}

}  // namespace

ov::Status Core::SetWindowFullScreen(std::uint32_t window, bool on) const {
  return idFlagCommand(*this, "setWindowFullScreen", window, on);
}

ov::Status Core::SetWindowAlwaysOnTop(std::uint32_t window, bool on) const {
  return idFlagCommand(*this, "setWindowAlwaysOnTop", window, on);
}

ov::Status Core::SetWindowVisibleOnAllWorkspaces(std::uint32_t window, bool on) const {
  return idFlagCommand(*this, "setWindowVisibleOnAllWorkspaces", window, on);
}

ov::Status Core::ShowWindow(std::uint32_t window, bool flag) const {
  return idFlagCommand(*this, "showWindow", window, flag);
}

// The query answers with the core's value directly, and no last error is read. A failing query
// cannot be told apart from a false answer.
bool Core::IsWindowMinimized(std::uint32_t window) const {
  return eb_call_u32_bool_ret(symbol("isWindowMinimized"), window);
}

bool Core::IsWindowMaximized(std::uint32_t window) const {
  return eb_call_u32_bool_ret(symbol("isWindowMaximized"), window);
}

bool Core::IsWindowFullScreen(std::uint32_t window) const {
  return eb_call_u32_bool_ret(symbol("isWindowFullScreen"), window);
}

bool Core::IsWindowVisible(std::uint32_t window) const {
  return eb_call_u32_bool_ret(symbol("isWindowVisible"), window);
}

// The core writes the four cells in place through pointers to frame's members.
ov::Result<Rect> Core::GetWindowFrame(std::uint32_t window) const {
  Rect frame;
  eb_call_get_window_frame(symbol("getWindowFrame"), window, &frame.X, &frame.Y, &frame.Width,
                           &frame.Height);
  // On failure the cells are not trusted, whatever the core wrote.
  if (auto status = ensureLastCallSucceeded(); !status) return std::move(status).error();
  return frame;
}

}  // namespace electrobun
