#pragma once

// The tray icon's texts, its menu as the core receives it, the picture for
// the taskbar theme, and what each menu action asks the shell to do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "electrobun/error.h"
#include "json/json.h"
#include "prefs.h"

namespace ov {

// The five texts of the tray; every start begins with the defaults.
struct trayLabels {
  std::string Open = "Open Ostrel Vane";
  std::string LaunchAtLogin = "Open at login";
  std::string KeepRunning = "Keep running when the window is closed";
  std::string Quit = "Quit Ostrel Vane";
  std::string Tooltip = "Ostrel Vane";
};
// "open", "launchAtLogin", "keepRunning", "quit", "tooltip".
const json::Fields<trayLabels>& trayLabelsFields();

// The labels a page sent ("set_tray_labels"), as raw JSON: nothing when they
// do not decode (empty text, bad JSON, not an object, a value that is neither
// a string nor null); otherwise the fields it set, the others empty (null
// gives all empty).
std::optional<trayLabels> decodeTrayLabels(const json::Raw& raw);
// Each non-empty text of update replaces the current one.
void mergeTrayLabels(trayLabels& current, const trayLabels& update);

// The label of a standard menu role; "" for a role the table does not hold.
std::string_view roleLabel(std::string_view role);

// Every menu passes this before it is serialised: separators become
// {"type":"divider"} alone, items get "enabled" true unless they say
// otherwise, a role gives the label an item lacks, and submenus get the
// same treatment (keeping only their object elements). Other keys pass
// through. The input is not changed.
json::Value::Array menuWithDefaults(const json::Value::Array& items);

// The tray menu's JSON as the core receives it: open; a divider; the two
// check entries; a divider; quit. Keys sorted, "<", ">" and "&" escaped.
Result<std::string> trayMenuJSON(const trayLabels& labels, bool launchAtLogin, bool closeToTray);

// The menu actions.
inline constexpr std::string_view kTrayOpen = "tray:open";
inline constexpr std::string_view kTrayLaunch = "tray:launch";
inline constexpr std::string_view kTrayKeep = "tray:keep";
inline constexpr std::string_view kTrayQuit = "tray:quit";
inline constexpr std::string_view kZoomPrefix = "zoom:";
inline constexpr std::string_view kViewReload = "view:reload";

// What shell.onMenu's task does for an action reported with a tray id.
struct trayStep {
  enum class kind {
    nothing,
    showMain,      // "tray:open", or a click on the icon itself
    quit,          // "tray:quit"
    toggleLaunch,  // "tray:launch": turn launch at login over
    toggleKeep,    // "tray:keep": turn keep running over
    zoom,          // "zoom:<step>" with a focused window: shell.zoom(focused, step)
    reload,        // "view:reload" with a focused window: reload its web view
  };
  kind what = kind::nothing;
  std::string zoomStep;
};
// trayID is the shell's tray (0 for none); hasFocused: some window has had
// the focus and is still open. The first rule that matches wins; an action
// that none names, reported with the shell's own tray id, is a click on the
// icon.
trayStep readTrayAction(std::uint32_t tray, std::string_view action, bool hasFocused, std::uint32_t trayID);

// The preference change of a toggle step, from the current preferences.
prefsChange toggleChange(trayStep::kind toggle, const desktopPrefs& current);

// The tray picture: "views/assets/tray-light.ico" for a light taskbar when
// the bundle has it, else "views/assets/tray.ico"; "" when neither is there.
std::string trayIcon(bool lightTaskbar, const std::string& resourcesDir);

// The icon size to ask for: the system's small-icon width, 16 when it
// reports 0.
int smallIconSize(int systemMetric);

}  // namespace ov
