// Windows path join and clean: pure text work, no file system access.
#include <string>
#include <string_view>

#include "electrobun/paths.h"

namespace electrobun {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume part: "C:" or a UNC "\\host\share"; 0 when there is none.
size_t volumeLength(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
  if (p.size() >= 5 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2]) &&
      p[2] != '.') {
    // Host, then share: both must be present.
    size_t n = 3;
    while (n < p.size() && !isSeparator(p[n])) ++n;
    if (n >= p.size()) return 0;
    ++n;
    if (n >= p.size() || isSeparator(p[n])) return 0;
    while (n < p.size() && !isSeparator(p[n])) ++n;
    return n;
  }
  return 0;
}

std::string withBackslashes(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

std::string cleanPath(std::string_view path) {
  const size_t volLen = volumeLength(path);
  std::string vol = withBackslashes(path.substr(0, volLen));
  std::string_view rest = path.substr(volLen);
  if (rest.empty()) {
    // A bare UNC share stays as it is; "C:" means the drive's current folder.
    if (volLen > 2) return vol;
    return vol + ".";
  }

  const bool rooted = isSeparator(rest[0]);
  std::string out;
  // out[0..floor) is what ".." may not remove: the root, or leading ".." parts.
  size_t floor = 0;
  if (rooted) {
    out = "\\";
    floor = 1;
  }
  size_t i = 0;
  while (i < rest.size()) {
    if (isSeparator(rest[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(i, end - i);
    i = end;
    if (part == ".") continue;
    if (part == "..") {
      if (out.size() > floor) {
        // Drop the last part and the separator before it.
        size_t cut = out.size();
        while (cut > floor && out[cut - 1] != '\\') --cut;
        out.resize(cut > floor ? cut - 1 : floor);
      } else if (!rooted) {
        if (!out.empty()) out += '\\';
        out += "..";
        floor = out.size();
      }
      // Rooted: ".." at the root stays at the root.
      continue;
    }
    if (!out.empty() && out.back() != '\\') out += '\\';
    out += part;
  }
  if (out.empty()) out = ".";
  return vol + out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool first = true;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!first) joined += '\\';
    joined += part;
    first = false;
  }
  if (first) return {};
  return cleanPath(joined);
}

std::string dirOfPath(std::string_view path) {
  const size_t volLen = volumeLength(path);
  size_t cut = path.size();
  while (cut > volLen && !isSeparator(path[cut - 1])) --cut;
  std::string_view dir = path.substr(volLen, cut - volLen);
  std::string cleaned = cleanPath(dir);
  // cleanPath of the part without the volume, then the volume put back.
  if (volLen > 2 && cleaned == ".") cleaned = "";  // "\\host\share" alone
  return withBackslashes(path.substr(0, volLen)) + cleaned;
}

}  // namespace electrobun
