#pragma once

// The preferences store: launch at login (the login item in the registry,
// asked afresh on every read), keep running when the main window is closed
// (the per-user file "desktop.json"), and whether this run has a tray icon.

#include <mutex>
#include <optional>
#include <string>

#include "desktop_windows.h"
#include "electrobun/error.h"
#include "json/json.h"
#include "userfiles.h"

namespace ov {

// The preferences as reported to the pages and the tray.
struct desktopPrefs {
  bool LaunchAtLogin = false;
  bool CloseToTray = false;
  bool Tray = false;
};
// "launchAtLogin", "closeToTray", "tray", in that order.
const json::Fields<desktopPrefs>& desktopPrefsFields();

// A partial change: an absent member leaves that preference as it is.
struct prefsChange {
  std::optional<bool> LaunchAtLogin;
  std::optional<bool> CloseToTray;
};
const json::Fields<prefsChange>& prefsChangeFields();

// The preferences after a change, with the error of the login-item write.
struct prefsSetResult {
  desktopPrefs prefs;
  Status error;
};

class prefs {
 public:
  // file: the full path of desktop.json; exe: the path the login item starts.
  // Nothing is read yet. The rest are the application's own unless a test
  // hands in others: where the login item lives, the registry tool's runner
  // and the writer of desktop.json.
  prefs(std::string file, std::string exe, registryPlaces places = currentUserPlaces(), regRunner run = reg,
        userFileWriter write = [](const std::string& path, std::string_view bytes) {
          return writeUserFile(path, bytes);
        });
  prefs(const prefs&) = delete;
  prefs& operator=(const prefs&) = delete;

  // Records whether a tray icon exists; never reads the file.
  void setTray(bool on);
  // The main window hides instead of closing: a tray exists and close to
  // tray is on. Runs no registry query.
  bool hidesOnClose();
  // The current preferences; the login item is queried while the lock is held.
  desktopPrefs get();
  // Applies the change: the login item first, outside the lock; when that
  // fails, nothing else changes. Then close to tray, written to the file.
  prefsSetResult set(const prefsChange& change);

 private:
  // Loads the file at most once per process; caller holds mu_.
  void read();

  std::mutex mu_;  // guards every field below, and the file
  const std::string file_;
  const std::string exe_;
  const registryPlaces places_;
  const regRunner run_;
  const userFileWriter write_;
  bool loaded_ = false;
  bool closeToTray_ = false;
  bool tray_ = false;
};

// The store for desktop.json at file and the executable path exe.
inline prefs newPrefs(std::string file, std::string exe) { return prefs(std::move(file), std::move(exe)); }

// The bytes of desktop.json for a close-to-tray value.
std::string desktopFileText(bool closeToTray);

}  // namespace ov
