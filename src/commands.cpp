// The page commands: what each name does, its result and its error texts.
#include "commands.h"

#include <array>

#include "resources.h"
#include "shell.h"
#include "winnotify/text.h"

namespace ov {

namespace {

// Ascending, so "in" scans from the front and "out" from the back; 1.0 is the reset level.
constexpr std::array<double, 13> kZoomLevels{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// A current factor within this distance of a level counts as that level, e.g. 1.0999 stepping in
// goes to 1.25, not to 1.1.
constexpr double kZoomTolerance = 0.001;

// What a finished or failed download's detail says.
struct downloadDetail {
  std::string Filename;
  std::string DestinationPath;
};

// Built once on first use and shared by every later decode.
const json::Fields<downloadDetail>& downloadDetailFields() {
  static const json::Fields<downloadDetail> fields{
      {"filename", &downloadDetail::Filename},
      {"destinationPath", &downloadDetail::DestinationPath},
  };
  return fields;
}

// The preferences keep their record order ("launchAtLogin", "closeToTray",
// "tray"), which a table's sorted keys would not.
json::Value prefsValue(const desktopPrefs& p) { return json::Raw{json::encode(p, desktopPrefsFields()).text}; }

commandResult none() { return {}; }
commandResult failed(std::string text) { return {std::nullopt, Error(std::move(text))}; }
// An ok status becomes an empty result; a failed one hands its error over with neither value nor
// text copied.
commandResult fromStatus(Status s) {
  if (s) return {};
  return {std::nullopt, std::move(s).error()};
}

}  // namespace

// The single table decodes the arguments of every command; a command reads only the fields it
// needs, and the rest stay at their defaults.
const json::Fields<commandArgs>& commandArgsFields() {
  static const json::Fields<commandArgs> fields{
      {"title", &commandArgs::Title},
      {"subtitle", &commandArgs::Subtitle},
      {"body", &commandArgs::Body},
      {"target", &commandArgs::Target},
      {"sound", &commandArgs::Sound},
      {"count", &commandArgs::Count},
      {"id", &commandArgs::ID},
      {"url", &commandArgs::URL},
      {"origins", &commandArgs::Origins},
      {"labels", &commandArgs::Labels},
      {"change", &commandArgs::Change, prefsChangeFields()},
      {"step", &commandArgs::Step},
      {"state", &commandArgs::State},
      {"action", &commandArgs::Action},
      {"signal", &commandArgs::Signal},
  };
  return fields;
}

double zoomTarget(double current, std::string_view step) {
  if (step == "in") {
    for (double level : kZoomLevels) {
      // E.g. 1.0 stepping in gives 1.1; at 3.0 no level is higher, so the top level stays.
      if (level > current + kZoomTolerance) return level;
    }
    return kZoomLevels.back();
  }
  if (step == "out") {
    for (auto it = kZoomLevels.rbegin(); it != kZoomLevels.rend(); ++it) {
      // E.g. 1.05 stepping out gives 1.0; at 0.5 the lowest level stays.
      if (*it < current - kZoomTolerance) return *it;
    }
    return kZoomLevels.front();
  }
  return 1.0;
}

std::string baseName(std::string_view path) {
  // E.g. "C:\\dl\\file.zip" gives "file.zip"; a path ending in a separator gives an empty name.
  std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string windowTitle(std::string_view title) {
  std::string_view trimmed = winnotify::trimWhiteSpace(title);
  if (trimmed.empty()) return "Ostrel Vane";
  return std::string(trimmed);
}

// Absent args leave every field at its default; the narrower miniCommand set is tried first, and
// only then the names below.
commandResult shell::command(const std::shared_ptr<appWindow>& w, const std::string& name, const json::Raw& args) {
  commandArgs a;
  if (!args.missing()) {
    if (json::decode(args.text, a, commandArgsFields())) return failed("bad arguments for " + name);
  }
  if (auto mini = miniCommand(w, name, a)) return *std::move(mini);

  if (name == "zoom") {
    zoom(w, a.Step);
    return none();
  }
  if (name == "close") {
    // The close goes through later, so closeRequested runs after this command has returned its
    // result.
    later([this, w] { closeRequested(w); });
    return none();
  }
  if (name == "notify") return fromStatus(notify(a.Title, a.Subtitle, a.Body, a.Target, a.Sound));
  if (name == "devtools") {
    // Only the "dev" channel opens devtools; every other channel answers with this error.
    if (app.Channel != "dev") return failed("no devtools in this build");
    return fromStatus(core.ToggleWebviewDevtools(w->view));
  }
  if (name == "minimize") return fromStatus(core.MinimizeWindow(w->id));
  if (name == "open_url") {
    openURL(a.URL);
    return none();
  }
  if (name == "set_title") return fromStatus(core.SetWindowTitle(w->id, windowTitle(a.Title)));
  if (name == "window_state") return {windowState(w), std::nullopt};
  if (name == "desktop_prefs") return {prefsValue(prefs->get()), std::nullopt};
  if (name == "show_download") {
    std::string path;
    {
      std::lock_guard lock(mu_);
      // The id is the index that downloaded assigned; absent, negative or past the end ids are
      // refused while the lock is held.
      if (!a.ID || *a.ID < 0 || static_cast<std::uint64_t>(*a.ID) >= downloads_.size()) {
        return failed("unknown download");
      }
      // The path is copied out under the lock, so the folder is shown without holding mu_.
      path = downloads_[static_cast<std::size_t>(*a.ID)];
    }
    return fromStatus(core.ShowItemInFolder(path));
  }
  if (name == "set_badge_count") return none();
  if (name == "set_tray_labels") {
    setTrayLabels(a.Labels);
    return none();
  }
  if (name == "open_in_browser") {
    // A URL without an origin is refused before openOutside is tried; a refusal by openOutside
    // gets the same text.
    if (originOf(a.URL).empty() || !openOutside(a.URL)) return failed("only web pages open in the browser");
    return none();
  }
  if (name == "toggle_maximize") {
    // Toggles from the core's current state: maximized windows are restored, all others maximized.
    if (core.IsWindowMaximized(w->id)) return fromStatus(core.UnmaximizeWindow(w->id));
    return fromStatus(core.MaximizeWindow(w->id));
  }
  if (name == "set_desktop_prefs") {
    prefsSetResult changed = prefs->set(a.Change);
    // Every window is told the stored preferences even when set fails, so pages show what was
    // actually kept.
    prefsChanged(changed.prefs);
    if (!changed.error) return {std::nullopt, std::move(changed.error).error()};
    return {prefsValue(changed.prefs), std::nullopt};
  }
  if (name == "set_external_origins") {
    setExternalOrigins(a.Origins);
    return none();
  }
  if (name == "title_bar_double_click") return fromStatus(titleBarDoubleClick(w));
  // Always answers "granted".
  if (name == "notification_permission") return {json::Value("granted"), std::nullopt};
  return failed("unknown command: " + name);
}

void shell::zoom(const std::shared_ptr<appWindow>& w, std::string_view step) {
  double current = core.GetWebviewPageZoom(w->view);
  (void)core.SetWebviewPageZoom(w->view, zoomTarget(current, step));
}

// The detail is decoded leniently; fields it lacks stay empty, and the page is still told of the
// download.
void shell::downloaded(const std::shared_ptr<appWindow>& w, const std::string& detail, bool success) {
  downloadDetail d;
  (void)json::decode(detail, d, downloadDetailFields(), json::OnError::Stop);
  // The shown name is the destination's base name, or the reported filename when there is no
  // destination.
  json::Value payload = json::Value::object(
      {{"name", d.DestinationPath.empty() ? d.Filename : baseName(d.DestinationPath)}, {"success", success}});
  // Only a successful download with a destination gets an id; downloads_ only grows, so an id
  // stays valid for the process's life.
  if (success && !d.DestinationPath.empty()) {
    std::lock_guard lock(mu_);
    downloads_.push_back(d.DestinationPath);
    payload.set("id", static_cast<std::int64_t>(downloads_.size() - 1));
  }
  emit(w, "ov:download", std::move(payload));
}

// The tray is synced before the pages are told, and every window gets the same encoded payload.
void shell::prefsChanged(const desktopPrefs& p) {
  syncTray();
  json::Value payload = prefsValue(p);
  for (const auto& w : allWindows()) emit(w, "ov:prefs", payload);
}

}  // namespace ov
