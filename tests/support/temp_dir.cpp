#include "temp_dir.h"

#include "electrobun/os.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include <process.h>

namespace ov::test {

TempDir::TempDir(const std::filesystem::path& prefix) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
        std::filesystem::path name = prefix;
        name += "-" + std::to_string(_getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(random() % 100000);
        path_ = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directories(path_)) return;
    }
}

TempDir::~TempDir() {
    // A process that was just killed may hold its files for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (!ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string readFile(const std::filesystem::path& path) {
    // The application's own reader: it lets others rename and delete the file
    // while it reads. A plain stream does not, and fails while the process
    // that has just renamed a finished file into place still holds it.
    auto content = electrobun::os::readFile(electrobun::os::narrow(path.wstring()));
    return content ? *content : std::string();
}

void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace ov::test
