#pragma once

// The bundle's folders, the application's identity and the user's folders.
// Plain functions of the executable's path, the bundle's files and the
// environment: nothing is cached and nothing is created on disk.

#include <initializer_list>
#include <string>
#include <string_view>

#include "electrobun/error.h"

namespace electrobun {

struct BundlePaths {
  std::string ExeDir;        // folder of the running executable
  std::string ResourcesDir;  // ExeDir\..\Resources, cleaned
};

struct AppInfo {
  std::string Identifier;
  std::string Name;
  std::string Channel;  // "dev" marks a development build
};

struct Paths {
  std::string Home;
  std::string AppData;
  std::string Config;
  std::string Cache;
  std::string Temp;
  std::string Logs;
  std::string Documents;
  std::string Downloads;
  std::string Desktop;
  std::string Pictures;
  std::string Music;
  std::string Videos;
  std::string UserData;
  std::string UserCache;
  std::string UserLogs;
};

// The framework's identifier for a bundle whose version.json names none.
inline constexpr std::string_view kDefaultAppIdentifier = "dev.electrobun.defaultapp";

ov::Result<BundlePaths> ResolveBundlePaths();
// The identity from the bundle's version.json; a read error is returned
// unchanged, broken or partial contents give fallbacks.
ov::Result<AppInfo> ResolveAppInfoFromBundle(const BundlePaths& bundle);
// build.json's runtime.exitOnLastWindowClosed; true whenever it cannot be read.
bool ExitOnLastWindowClosedFromBuildConfig(const BundlePaths& bundle);
// Fails with "%userprofile% is not defined" when USERPROFILE is unset or empty.
ov::Result<Paths> ResolvePaths(const AppInfo& app);

// The string under key of a JSON object text; fallback when the text is not
// exactly one JSON object, the key is absent or its value is not a string; the
// empty text for null.
std::string JsonStringField(std::string_view json, std::string_view key,
                            std::string_view fallback);

// base\<Identifier>\<install root name>, or base itself when the identifier or
// the channel is empty.
std::string appScopedDir(const std::string& base, const AppInfo& app);
// ELECTROBUN_INSTALL_ROOT_NAME when it is a safe folder name, else the channel.
std::string effectiveInstallRootName(const std::string& channel);

std::string tempDir();
std::string appDataDir(const std::string& home);
std::string configDir(const std::string& home);
std::string cacheDir(const std::string& home);
std::string logsDir(const std::string& home);

// Windows path handling: one backslash between non-empty parts, then cleaned.
std::string joinPath(std::initializer_list<std::string_view> parts);
// Removes "." parts and doubled separators, resolves ".." against the part
// before it (never above a drive's root), turns slashes into backslashes.
std::string cleanPath(std::string_view path);
// The folder part of a path, cleaned ("C:\a\b.exe" gives "C:\a").
std::string dirOfPath(std::string_view path);

}  // namespace electrobun
