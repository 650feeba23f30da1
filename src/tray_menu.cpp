/*
 * Builds the tray's context menu as JSON and turns the actions it sends back into steps for the
 * shell. Menu items pass through itemWithDefaults, which normalises separators, sets enabled and
 * role labels, and recurses into submenus through menuWithDefaults. Tray labels decode from JSON
 * and merge field by field, so empty strings keep the current text. Smaller helpers pick the tray
 * icon for the taskbar theme and the small icon size.
 */
#include "tray_menu.h"

#include <array>
#include <utility>

#include "resources.h"

namespace ov {
namespace {

using json::Value;

// roleLabel searches this linearly; the array size must equal the number of entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kRoleLabels{{
    {"about", "About"},
    {"quit", "Quit"},
    {"hide", "Hide"},
    {"hideOthers", "Hide Others"},
    {"showAll", "Show All"},
    {"minimize", "Minimize"},
    {"zoom", "Zoom"},
    {"close", "Close"},
    {"toggleFullScreen", "Toggle Full Screen"},
    {"undo", "Undo"},
    {"redo", "Redo"},
    {"cut", "Cut"},
    {"copy", "Copy"},
    {"paste", "Paste"},
    {"selectAll", "Select All"},
}};

bool nonEmptyString(const Value* v) { return v && v->isString() && !v->asString().empty(); }

// Non-objects come back unchanged. Both "separator" and "divider" become a bare divider, and any
// other fields of that item are dropped.
Value itemWithDefaults(const Value& item) {
  if (!item.isObject()) return item;
  if (const Value* type = item.find("type");
      type && type->isString() && (type->asString() == "separator" || type->asString() == "divider")) {
    return Value::object({{"type", "divider"}});
  }
  Value out = item;
  if (!out.find("enabled")) out.set("enabled", true);
  // An unknown role gives an empty label, since roleLabel returns "" for it.
  if (!nonEmptyString(out.find("label"))) {
    if (const Value* role = out.find("role"); nonEmptyString(role)) {
      out.set("label", std::string(roleLabel(role->asString())));
    }
  }
  // Non-object entries of a submenu are dropped, and the rest get defaults by the same path, to
  // any depth.
  if (Value* submenu = out.find("submenu"); submenu && submenu->isArray()) {
    Value::Array objects;
    for (const Value& v : submenu->items()) {
      if (v.isObject()) objects.push_back(v);
    }
    *submenu = Value::array(menuWithDefaults(objects));
  }
  return out;
}

}  // namespace

const json::Fields<trayLabels>& trayLabelsFields() {
  static const json::Fields<trayLabels> fields{
      {"open", &trayLabels::Open},
      {"launchAtLogin", &trayLabels::LaunchAtLogin},
      {"keepRunning", &trayLabels::KeepRunning},
      {"quit", &trayLabels::Quit},
      {"tooltip", &trayLabels::Tooltip},
  };
  return fields;
}

std::optional<trayLabels> decodeTrayLabels(const json::Raw& raw) {
  // Fields missing from the text stay empty, so a later merge keeps the current labels for them; a
  // truthy result from decode counts as failure and gives no labels at all.
  trayLabels decoded{"", "", "", "", ""};
  if (json::decode(raw.text, decoded, trayLabelsFields())) return std::nullopt;
  return decoded;
}

// Only non-empty fields replace: with current Quit "Quit" and update Quit "", Quit stays "Quit".
void mergeTrayLabels(trayLabels& current, const trayLabels& update) {
  auto take = [](std::string& into, const std::string& from) {
    if (!from.empty()) into = from;
  };
  take(current.Open, update.Open);
  take(current.LaunchAtLogin, update.LaunchAtLogin);
  take(current.KeepRunning, update.KeepRunning);
  take(current.Quit, update.Quit);
  take(current.Tooltip, update.Tooltip);
}

std::string_view roleLabel(std::string_view role) {
  for (const auto& [name, label] : kRoleLabels) {
    if (name == role) return label;
  }
  return "";
}

json::Value::Array menuWithDefaults(const json::Value::Array& items) {
  json::Value::Array out;
  out.reserve(items.size());
  for (const Value& item : items) out.push_back(itemWithDefaults(item));
  return out;
}

// The "separator" entries become dividers, and every item gets enabled true, through
// menuWithDefaults.
Result<std::string> trayMenuJSON(const trayLabels& labels, bool launchAtLogin, bool closeToTray) {
  const Value::Array items{
      Value::object({{"label", labels.Open}, {"action", kTrayOpen}}),
      Value::object({{"type", "separator"}}),
      Value::object({{"type", "checkbox"},
                     {"label", labels.LaunchAtLogin},
                     {"checked", launchAtLogin},
                     {"action", kTrayLaunch}}),
      Value::object(
          {{"type", "checkbox"}, {"label", labels.KeepRunning}, {"checked", closeToTray}, {"action", kTrayKeep}}),
      Value::object({{"type", "separator"}}),
      Value::object({{"label", labels.Quit}, {"action", kTrayQuit}}),
  };
  json::Encoded out = json::encode(Value::array(menuWithDefaults(items)));
  if (!out) return Error(out.error->text);
  return std::move(out.text);
}

// The fixed tray actions are checked first. Zoom and reload count only while a window is focused,
// and zoom carries the text after the prefix. A click on the tray whose id equals a non-zero
// trayID shows the main window; anything else gives a default step.
trayStep readTrayAction(std::uint32_t tray, std::string_view action, bool hasFocused, std::uint32_t trayID) {
  using kind = trayStep::kind;
  if (action == kTrayOpen) return {kind::showMain, {}};
  if (action == kTrayQuit) return {kind::quit, {}};
  if (action == kTrayLaunch) return {kind::toggleLaunch, {}};
  if (action == kTrayKeep) return {kind::toggleKeep, {}};
  if (hasFocused && action.starts_with(kZoomPrefix)) {
    return {kind::zoom, std::string(action.substr(kZoomPrefix.size()))};
  }
  if (hasFocused && action == kViewReload) return {kind::reload, {}};
  if (trayID != 0 && tray == trayID) return {kind::showMain, {}};
  return {};
}

// Only the preference matching the toggle is set, to the inverse of its current value; any other
// kind gives an empty change.
prefsChange toggleChange(trayStep::kind toggle, const desktopPrefs& current) {
  prefsChange change;
  if (toggle == trayStep::kind::toggleLaunch) change.LaunchAtLogin = !current.LaunchAtLogin;
  if (toggle == trayStep::kind::toggleKeep) change.CloseToTray = !current.CloseToTray;
  return change;
}

// Without a light icon, or on a dark taskbar, the default tray.ico is used.
std::string trayIcon(bool lightTaskbar, const std::string& resourcesDir) {
  if (lightTaskbar) {
    std::string light = findResource(resourcesDir, "views/assets/tray-light.ico");
    if (!light.empty()) return light;
  }
  return findResource(resourcesDir, "views/assets/tray.ico");
}

// A metric of 0 falls back to 16.
int smallIconSize(int systemMetric) { return systemMetric == 0 ? 16 : systemMetric; }

}  // namespace ov
