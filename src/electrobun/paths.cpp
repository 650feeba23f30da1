/*
 * Derives the bundle's folders from the executable's location, reads the application's identity
 * and one runtime flag from JSON files in the resources folder, and builds the user's folder set
 * from environment variables. ResolveBundlePaths comes first; its result feeds
 * ResolveAppInfoFromBundle and ExitOnLastWindowClosedFromBuildConfig, and the AppInfo then feeds
 * ResolvePaths. Unset environment variables fall back to folders under the profile, and the
 * per-application folders add the identifier and an install root name below a base folder.
 */
#include "electrobun/paths.h"

#include <optional>

#include "electrobun/install_root_name.h"
#include "electrobun/os.h"
#include "json/json.h"

namespace electrobun {
namespace {

// The part of build.json that the binding reads.
struct RuntimeConfig {
  // Optional so that an absent key can be told apart from false and then read as true.
  std::optional<bool> ExitOnLastWindowClosed;
};
struct BuildConfig {
  RuntimeConfig Runtime;
};
// Each entry pairs a JSON key with the member it fills; the "runtime" entry also names the table
// used for that inner object.
const json::Fields<RuntimeConfig> kRuntimeConfigFields{
    {"exitOnLastWindowClosed", &RuntimeConfig::ExitOnLastWindowClosed}};
const json::Fields<BuildConfig> kBuildConfigFields{
    {"runtime", &BuildConfig::Runtime, kRuntimeConfigFields}};

}  // namespace

ov::Result<BundlePaths> ResolveBundlePaths() {
  auto exe = os::executablePath();
  if (!exe) return ov::Error::wrap("failed to resolve executable path: ", std::move(exe).error());
  BundlePaths bundle;
  bundle.ExeDir = dirOfPath(*exe);
  // For an executable at C:\App\bin\app.exe, ExeDir is C:\App\bin and ResourcesDir is
  // C:\App\Resources, since joinPath cleans away the "..".
  bundle.ResourcesDir = joinPath({bundle.ExeDir, "..", "Resources"});
  return bundle;
}

ov::Result<AppInfo> ResolveAppInfoFromBundle(const BundlePaths& bundle) {
  auto text = os::readFile(joinPath({bundle.ResourcesDir, "version.json"}));
  if (!text) return std::move(text).error();
  AppInfo app;
  app.Identifier = JsonStringField(*text, "identifier", kDefaultAppIdentifier);
  app.Name = JsonStringField(*text, "name", "Electrobun");
  app.Channel = JsonStringField(*text, "channel", "dev");
  return app;
}

std::string JsonStringField(std::string_view text, std::string_view key,
                            std::string_view fallback) {
  json::Document doc;
  // A true result from parseView is taken as a failed parse, and the fallback is used.
  if (doc.parseView(text)) return std::string(fallback);
  json::Node root = doc.root();
  // A top-level null is an object without members.
  if (!root.isObject()) return std::string(fallback);
  std::optional<json::Node> value = root.find(key);
  if (!value) return std::string(fallback);
  // A null value gives the empty string rather than the fallback, so "name": null yields an empty
  // Name.
  if (value->isNull()) return {};
  if (!value->isString()) return std::string(fallback);
  return std::string(value->string());
}

bool ExitOnLastWindowClosedFromBuildConfig(const BundlePaths& bundle) {
  auto text = os::readFile(joinPath({bundle.ResourcesDir, "build.json"}));
  // A missing or unreadable build.json keeps the default of true.
  if (!text) return true;
  BuildConfig config;
  // A true result from decode is taken as failure, so the default of true holds again.
  if (json::decode(*text, config, kBuildConfigFields)) return true;
  return config.Runtime.ExitOnLastWindowClosed.value_or(true);
}

ov::Result<Paths> ResolvePaths(const AppInfo& app) {
  const std::string home = os::getEnv("USERPROFILE");
  if (home.empty()) return ov::Error("%userprofile% is not defined");
  Paths p;
  p.Home = home;
  p.AppData = appDataDir(home);
  p.Config = configDir(home);
  p.Cache = cacheDir(home);
  p.Logs = logsDir(home);
  p.Temp = tempDir();
  p.Documents = joinPath({home, "Documents"});
  p.Downloads = joinPath({home, "Downloads"});
  p.Desktop = joinPath({home, "Desktop"});
  p.Pictures = joinPath({home, "Pictures"});
  p.Music = joinPath({home, "Music"});
  p.Videos = joinPath({home, "Videos"});
  // With identifier "com.x.app" and channel "stable", UserData becomes <AppData>\com.x.app\stable,
  // unless ELECTROBUN_INSTALL_ROOT_NAME replaces the last part.
  p.UserData = appScopedDir(p.AppData, app);
  p.UserCache = appScopedDir(p.Cache, app);
  p.UserLogs = appScopedDir(p.Logs, app);
  return p;
}

std::string appDataDir(const std::string& home) {
  std::string v = os::getEnv("LOCALAPPDATA");
  return v.empty() ? joinPath({home, "AppData", "Local"}) : v;
}

std::string configDir(const std::string& home) {
  std::string v = os::getEnv("APPDATA");
  return v.empty() ? joinPath({home, "AppData", "Roaming"}) : v;
}

// Cache and logs both resolve to the local application data folder.
std::string cacheDir(const std::string& home) { return appDataDir(home); }

std::string logsDir(const std::string& home) { return cacheDir(home); }

std::string tempDir() {
  for (const char* name : {"TEMP", "TMP"}) {
    std::string v = os::getEnv(name);
    if (!v.empty()) return v;
  }
  // Reached only when neither TEMP nor TMP is set.
  return "C:\\Temp";
}

std::string appScopedDir(const std::string& base, const AppInfo& app) {
  if (app.Identifier.empty() || app.Channel.empty()) return base;
  return joinPath({base, app.Identifier, effectiveInstallRootName(app.Channel)});
}

std::string effectiveInstallRootName(const std::string& channel) {
  std::string name = os::getEnv("ELECTROBUN_INSTALL_ROOT_NAME");
  // An unset variable reads as empty, which isSafeInstallRootName rejects, so the channel is used.
  return isSafeInstallRootName(name) ? name : channel;
}

}  // namespace electrobun
