#pragma once

// Helpers of the registry tests: keys of a test's own, the tool's runs
// recorded, PATH without the tool, and values read back with the tool.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop_windows.h"
#include "sys_windows.h"
#include "temp_dir.h"

namespace ov::test {

// Every string value under a key, read back with the tool's export: key name
// ("HKCU\..." as written) -> value name ("" for the default) -> data.
using exported = std::map<std::string, std::map<std::string, std::string>>;

namespace detail {
// One quoted, escaped text of a .reg file that starts at s[i] == '"'.
inline std::string regText(const std::string& s, size_t& i) {
  std::string out;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  ++i;
  return out;
}
}  // namespace detail

inline exported exportKeys(const std::string& root, const std::filesystem::path& dir) {
  const std::filesystem::path file = dir / "export.reg";
  auto run = ov::reg({"export", root, file.string(), "/y"});
  EXPECT_TRUE(run.ok()) << run.error().text;
  const std::string bytes = readFile(file);
  std::wstring wide(bytes.size() / 2, L'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  if (!wide.empty() && wide[0] == 0xFEFF) wide.erase(0, 1);
  const std::string text = sys::narrow(wide);

  static const std::string hkcu = "[HKEY_CURRENT_USER";
  exported keys;
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(hkcu, 0) == 0 && line.back() == ']') {
      section = "HKCU" + line.substr(hkcu.size(), line.size() - hkcu.size() - 1);
      keys[section];
      continue;
    }
    size_t i = 0;
    std::string name;
    if (line.rfind("@=", 0) == 0) {
      i = 1;
    } else if (line.rfind("\"", 0) == 0) {
      name = detail::regText(line, i);
    } else {
      continue;
    }
    ++i;  // '='
    keys[section][name] = i < line.size() && line[i] == '"' ? detail::regText(line, i) : line.substr(i);
  }
  return keys;
}

// Registry places of the test's own under HKCU\Software\OstrelVaneTests,
// removed after it, and a temporary folder.
class TestKeys : public ::testing::Test {
 protected:
  TestKeys() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string pid = std::to_string(GetCurrentProcessId());
    root = "HKCU\\Software\\OstrelVaneTests\\" + name + "-" + pid;
    at = registryPlaces{root + "\\Run", "Ostrel Vane", root + "\\Classes", "com.ostrelvane.test" + pid};
  }
  ~TestKeys() override {
    (void)ov::reg({"delete", root, "/f"});
    // Removes the common parent only when no other test's keys are left in it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OstrelVaneTests");
  }

  exported values() { return exportKeys(root, dir.path()); }

  std::string root;
  registryPlaces at;
  TempDir dir{"ov-registry"};
};

// Records every run of the tool handed to the code under test, and still
// runs it.
class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  ov::regRunner runner() {
    return [this](const std::vector<std::string>& args) {
      runs.push_back(args);
      return ov::reg(args);
    };
  }

  std::vector<std::vector<std::string>> runs;
};

// PATH holds only a folder without the tool while this lives.
class NoToolOnPath {
 public:
  explicit NoToolOnPath(const std::filesystem::path& emptyDir) {
    saved_.resize(32767);
    saved_.resize(GetEnvironmentVariableW(L"PATH", saved_.data(), static_cast<DWORD>(saved_.size())));
    SetEnvironmentVariableW(L"PATH", emptyDir.c_str());
  }
  ~NoToolOnPath() { SetEnvironmentVariableW(L"PATH", saved_.c_str()); }
  NoToolOnPath(const NoToolOnPath&) = delete;
  NoToolOnPath& operator=(const NoToolOnPath&) = delete;

 private:
  std::wstring saved_;
};

}  // namespace ov::test
