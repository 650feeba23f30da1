// A library loaded by path for the rest of the process (nothing unloads it,
// as nothing unloads the core), with typed look-ups of its exports.
#pragma once

#include <filesystem>
#include <optional>

namespace ov::test {

class Library {
public:
    static std::optional<Library> load(const std::filesystem::path& path);

    // The export's address, or null.
    void* symbol(const char* name) const;
    template <class Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    explicit Library(void* module) : module_(module) {}
    void* module_;
};

}  // namespace ov::test
