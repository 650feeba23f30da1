// A fresh folder of the system's temporary folder, removed with everything in
// it when the object goes. Names hold the process id and a counter, so tests
// that run at the same time never share one.
#pragma once

#include <filesystem>
#include <string_view>

namespace ov::test {

class TempDir {
public:
    explicit TempDir(const std::filesystem::path& prefix = "ov-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Whole-file read and write, for test data; a missing file reads as empty.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view content);

}  // namespace ov::test
