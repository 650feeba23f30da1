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
// midWrite, when given, is called once half of the bytes are in the
// temporary file; returning false makes the write fail there (tests fail or
// kill a write midway with it).
Status writeUserFile(const std::string& path, std::string_view bytes, const std::function<bool()>& midWrite = {});

// Writes a whole per-user file; writeUserFile unless a test hands in another.
using userFileWriter = std::function<Status(const std::string& path, std::string_view bytes)>;

}  // namespace ov
