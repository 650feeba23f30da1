#include "electrobun/install_root_name.h"

namespace electrobun {

// The name becomes the last part of the per-user folders, so it must be one
// plain folder name. Works on bytes; bytes from 0x80 up pass as they are.
bool isSafeInstallRootName(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  if (name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    switch (c) {
      case '"': case '%': case '*': case ':': case '<': case '>': case '?': case '|':
        return false;
      default:
        break;
    }
  }
  const char last = name.back();
  return last != ' ' && last != '.';
}

}  // namespace electrobun
