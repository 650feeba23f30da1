/*
 * Keeps the desktop preferences behind one mutex. Close to tray comes from desktop.json, loaded
 * lazily on first use. The tray flag is set by the shell. Launch at login is queried from the
 * registry on each get. set applies the login item before taking the lock, then updates and writes
 * close to tray, and reports the resulting preferences together with the login-item error.
 */
#include "prefs.h"

#include "electrobun/os.h"

namespace ov {

namespace {

// The one member of desktop.json; null or absent leaves the default.
struct desktopFile {
  std::optional<bool> closeToTray;
};

const json::Fields<desktopFile>& desktopFileFields() {
  static const json::Fields<desktopFile> fields{{"closeToTray", &desktopFile::closeToTray}};
  return fields;
}

}  // namespace

const json::Fields<desktopPrefs>& desktopPrefsFields() {
  static const json::Fields<desktopPrefs> fields{
      {"launchAtLogin", &desktopPrefs::LaunchAtLogin},
      {"closeToTray", &desktopPrefs::CloseToTray},
      {"tray", &desktopPrefs::Tray},
  };
  return fields;
}

const json::Fields<prefsChange>& prefsChangeFields() {
  static const json::Fields<prefsChange> fields{
      {"launchAtLogin", &prefsChange::LaunchAtLogin},
      {"closeToTray", &prefsChange::CloseToTray},
  };
  return fields;
}

std::string desktopFileText(bool closeToTray) {
  // Two-space indentation; this text is what read() later decodes.
  json::Writer w("  ");
  w.beginObject().key("closeToTray").boolean(closeToTray).endObject();
  return w.take();
}

prefs::prefs(std::string file, std::string exe, registryPlaces places, regRunner run, userFileWriter write)
    : file_(std::move(file)),
      exe_(std::move(exe)),
      places_(std::move(places)),
      run_(std::move(run)),
      write_(std::move(write)) {}

void prefs::read() {
  if (loaded_) return;
  loaded_ = true;
  // The default is true before the file is looked at, so a missing or unreadable file means close
  // to tray is on.
  closeToTray_ = true;
  auto text = electrobun::os::readFile(file_);
  if (!text) return;
  desktopFile stored;
  if (json::decode(*text, stored, desktopFileFields())) return;  // a bad file is no file
  // A null or absent member keeps the default of true.
  if (stored.closeToTray) closeToTray_ = *stored.closeToTray;
}

void prefs::setTray(bool on) {
  std::lock_guard lock(mu_);
  tray_ = on;
}

bool prefs::hidesOnClose() {
  std::lock_guard lock(mu_);
  read();
  return tray_ && closeToTray_;
}

desktopPrefs prefs::get() {
  std::lock_guard lock(mu_);
  read();
  // The registry query runs on every call while the lock is held, so concurrent calls to get wait
  // behind it.
  return desktopPrefs{loginItemEnabled(places_, run_), closeToTray_, tray_};
}

prefsSetResult prefs::set(const prefsChange& change) {
  if (change.LaunchAtLogin) {
    Status written = setLoginItem(exe_, *change.LaunchAtLogin, places_, run_);
    // On failure the returned preferences show the registry as it is now, and close to tray stays
    // untouched even when the change asked for it.
    if (!written) return {get(), std::move(written)};
  }
  if (change.CloseToTray) {
    std::lock_guard lock(mu_);
    read();  // a file not read yet must not override the change later
    closeToTray_ = *change.CloseToTray;
    // A failed write is silent: the value still holds for this run.
    (void)write_(file_, desktopFileText(closeToTray_));
  }
  // get takes the lock again, so it must run after the scope above has released it; std::mutex
  // cannot be locked twice by one thread.
  return {get(), {}};
}

}  // namespace ov
