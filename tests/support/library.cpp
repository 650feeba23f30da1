/*
 * Loads a library by path with LoadLibraryW and finds exports with GetProcAddress; a failed load
 * gives nullopt, a missing export null.
 */
#include "library.h"

#include <windows.h>

namespace ov::test {

std::optional<Library> Library::load(const std::filesystem::path& path) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return std::nullopt;
    return Library(module);
}

void* Library::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

}  // namespace ov::test
