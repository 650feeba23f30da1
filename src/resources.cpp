/*
 * Finds the application's start address, runtime settings from build.json and bundled files, and
 * reduces addresses to origins. startURL reads the appUrl setting through runtimeSetting and falls
 * back to the build's dev or production origin. findResource tries two fixed paths before a sorted
 * depth-first search. pageURL uses originOf to keep a resolved page on its base's origin.
 */
#include "resources.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "build_config.h"
#include "electrobun/os.h"
#include "json/json.h"
#include "url/url.h"

namespace ov {

namespace fs = std::filesystem;

namespace {

// build.json as far as the shell reads it.
struct BuildSettings {
  // Each runtime value is kept as raw JSON text, so one key can be decoded as a string without the
  // others having to be strings.
  std::map<std::string, json::Raw> runtime;
};
const json::Fields<BuildSettings> kBuildSettingsFields{{"runtime", &BuildSettings::runtime}};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Building the path from a u8string makes it read the bytes as UTF-8 rather than in the system's
// narrow code page.
fs::path fsPath(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8Name(const fs::path& p) {
  std::u8string s = p.filename().u8string();
  return std::string(s.begin(), s.end());
}

std::string forwardSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fsPath(path), ec);
}

// Depth first, each folder's entries in byte order of their names; a folder
// that cannot be listed is passed over, and a link to a folder (symbolic link
// or junction) is not entered. Returns the first entry other than a folder
// whose path ends with suffix.
std::optional<std::string> walk(const std::string& dir, const std::string& suffix) {
  std::error_code ec;
  fs::directory_iterator it(fsPath(dir), ec);
  if (ec) return std::nullopt;
  struct Entry {
    std::string name;
    bool folder;
  };
  std::vector<Entry> entries;
  // Incrementing with an error code avoids exceptions; any listing error ends the loop, and the
  // whole folder is then passed over, not just its remaining entries.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    // An entry whose type cannot be read is treated as a file.
    bool folder = it->is_directory(typeError) && !typeError;
    entries.push_back({utf8Name(it->path()), folder});
  }
  if (ec) return std::nullopt;
  // Sorting by bytes gives a fixed order, so the same tree always yields the same match.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const Entry& e : entries) {
    std::string path = electrobun::joinPath({dir, e.name});
    if (e.folder) {
      if (electrobun::os::isLink(path)) continue;
      if (auto found = walk(path, suffix)) return found;
    } else if (forwardSlashes(path).ends_with(suffix)) {
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string startURL(const electrobun::BundlePaths& bundle, const electrobun::AppInfo& app) {
  std::string appUrl = runtimeSetting(bundle.ResourcesDir, "appUrl");
  // Only an http or https address with a host is taken; it is re-serialized through the parser, so
  // the returned text is in normalized form.
  if (!originOf(appUrl).empty()) return url::URL::parse(appUrl)->toString();
  // Any other channel, including an empty one, gets the production origin.
  return app.Channel == "dev" ? buildconfig::devOrigin : buildconfig::productionOrigin;
}

std::string runtimeSetting(const std::string& folder, std::string_view key) {
  auto text = electrobun::os::readFile(electrobun::joinPath({folder, "build.json"}));
  if (!text) return "";
  BuildSettings settings;
  if (json::decode(*text, settings, kBuildSettingsFields)) return "";
  auto value = settings.runtime.find(std::string(key));
  if (value == settings.runtime.end()) return "";
  std::string setting;
  // A missing file, undecodable JSON, an absent key or a value that is not a string all give an
  // empty string.
  if (json::decode(value->second.text, setting)) return "";
  return setting;
}

std::string findResource(const std::string& folder, std::string_view relative) {
  for (std::string candidate :
       {electrobun::joinPath({folder, "app", relative}), electrobun::joinPath({folder, relative})}) {
    if (exists(candidate)) return candidate;
  }
  // An empty string means not found.
  return walk(folder, "/" + forwardSlashes(std::string(relative))).value_or("");
}

std::string originOf(std::string_view address) {
  auto u = url::URL::parse(address);
  // Only http and https addresses with a non-empty host have an origin.
  if (!u || (u->scheme() != "http" && u->scheme() != "https") || u->host().empty()) return "";
  std::string origin = u->scheme() + "://" + u->host();
  std::transform(origin.begin(), origin.end(), origin.begin(), lowerAscii);
  return origin;
}

std::string pageURL(std::string_view base, std::string_view pagePath) {
  auto b = url::URL::parse(base);
  // An unparsable base is returned unchanged.
  if (!b) return std::string(base);
  url::URL root = *b;
  root.setPath("/");
  root.clearQuery();
  root.clearFragment();
  std::string fallback = root.toString();

  auto ref = url::URL::parse(pagePath);
  if (!ref) return fallback;
  std::string resolved = b->resolve(*ref).toString();
  // A page path that resolves to another origin, such as //other.example/p, falls back to the
  // root.
  return originOf(resolved) == originOf(base) ? resolved : fallback;
}

}  // namespace ov
