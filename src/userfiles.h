#pragma once

// Per-user files (preferences, window placements) are small and written whole.
// A write must never leave a damaged file behind, even when it fails half way
// or the process is killed: the user's setting would be lost.

#include <functional>
#include <string>
#include <string_view>

#include "electrobun/error.h"

namespace ov {

// Creates the file's folder with its parents, then writes the bytes to a new
// temporary file beside the file, flushes it to disk and moves it over the
// file in one step. A reader sees either the old whole file or the new one.
// The folders and the file get the system's default access (the 0755/0644 of
// a POSIX system; Windows has no mode bits to set).
Status writeUserFile(const std::string& path, std::string_view bytes);

namespace userfiles_testing {
// Called once half of the bytes are in the temporary file; returning false
// makes the write fail there. Tests use it to fail or kill a write midway.
extern std::function<bool()> midWrite;
}  // namespace userfiles_testing

}  // namespace ov
