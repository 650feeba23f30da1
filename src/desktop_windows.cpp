/*
 * Registers the application with the current user's Windows shell by running reg.exe with argument
 * lists: the login item under the Run key, two URL schemes under the classes key, and the
 * AppUserModelId display name and icon. Every registration takes a regRunner; reg is the real one,
 * which finds reg.exe on PATH, starts it hidden, waits for it and turns a non-zero exit into an
 * error. currentUserPlaces supplies the fixed HKCU keys, and the registrations read only the
 * places and runner they are handed.
 */
#include "desktop_windows.h"

#include <cstdio>

#include "build_config.h"
#include "electrobun/paths.h"
#include "resources.h"
#include "sys_windows.h"

namespace ov {

namespace {

constexpr const char* kTool = "reg.exe";
constexpr const char* kAppName = "Ostrel Vane";
constexpr const char* kDeepLinkScheme = "ostrel-vane";

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

const registryPlaces& currentUserPlaces() {
  static const registryPlaces places{
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
      kAppName,
      "HKCU\\Software\\Classes",
      buildconfig::appIdentifier,
  };
  return places;
}

std::string exitStatusText(std::uint32_t code) {
  // Small codes read best in decimal; larger ones, such as NTSTATUS crash codes, read best in hex,
  // e.g. 3 gives "exit status 3" and 0xC0000005 gives "exit status 0xc0000005".
  if (code < 65536) return "exit status " + std::to_string(code);
  // Sixteen bytes hold the eight hex digits of any 32-bit code plus the terminating NUL.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
  return std::string("exit status 0x") + hex;
}

Status reg(const std::vector<std::string>& args) {
  std::string tool = sys::findOnPath(kTool);
  // A missing tool is reported before any spawn is tried.
  if (tool.empty()) return Error(std::string("exec: \"") + kTool + "\": executable file not found in %PATH%");
  auto started = sys::spawn(tool, args, sys::quiet());
  if (!started) return std::move(started).error();
  auto code = started->wait();
  if (!code) return std::move(code).error();
  // A started and finished tool that exits non-zero still counts as a failure.
  if (*code != 0) return Error(exitStatusText(*code));
  return {};
}

bool loginItemEnabled(const registryPlaces& at, const regRunner& run) {
  return run({"query", at.runKey, "/v", at.loginItemName}).ok();
}

Status setLoginItem(const std::string& exe, bool on, const registryPlaces& at, const regRunner& run) {
  if (on) {
    // /f overwrites an existing value, so switching on again just rewrites the command line.
    return run({"add", at.runKey, "/v", at.loginItemName, "/t", "REG_SZ", "/d",
                quoted(exe) + " --autostart", "/f"});
  }
  // Deleting a value that is not there makes reg.exe fail, so switching off an absent item
  // succeeds without running delete.
  if (!loginItemEnabled(at, run)) return {};
  return run({"delete", at.runKey, "/v", at.loginItemName, "/f"});
}

void registerSchemes(const std::string& exe, const registryPlaces& at, const regRunner& run) {
  // The shell replaces %1 with the opened link, so the exe gets the link as one quoted argument.
  const std::string open = quoted(exe) + " " + quoted("%1");
  for (const std::string& scheme : {std::string(kDeepLinkScheme), at.appIdentifier}) {
    const std::string key = at.classesKey + "\\" + scheme;
    (void)run({"add", key, "/ve", "/d", "URL:Ostrel Vane", "/f"});
    (void)run({"add", key, "/v", "URL Protocol", "/d", "", "/f"});
    (void)run({"add", key + "\\shell\\open\\command", "/ve", "/d", open, "/f"});
  }
}

void registerAppIdentity(const std::string& exe, const std::string& resourcesDir, const registryPlaces& at,
                         const regRunner& run) {
  const std::string key = at.classesKey + "\\AppUserModelId\\" + at.appIdentifier;
  (void)run({"add", key, "/v", "DisplayName", "/d", kAppName, "/f"});

  std::string dir = resourcesDir;
  // Without a resources folder it is found two levels above the exe, e.g. C:\App\bin\app.exe gives
  // C:\App\Resources.
  if (dir.empty())
    dir = electrobun::joinPath({electrobun::dirOfPath(electrobun::dirOfPath(exe)), "Resources"});
  std::string icon = findResource(dir, "views/assets/notify.png");
  // The PNG is preferred; the ICO is the fallback.
  if (icon.empty()) icon = findResource(dir, "views/assets/icon.ico");
  if (icon.empty()) return;  // an IconUri of an earlier run stays
  (void)run({"add", key, "/v", "IconUri", "/d", icon, "/f"});
}

}  // namespace ov
