/*
 * Tests the prefs store. It reads closeToTray from desktop.json, keeps a login item in the
 * registry under the fixture's test keys, and learns at run time whether a tray exists.
 * hidesOnClose is true only once setTray(true) has been called and closeToTray holds. The file is
 * read once, at the first question after construction. A change replaces it with an exact text,
 * through a writer that must never leave the old file damaged. A failed login item change stops
 * the whole change.
 */
#include "prefs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "registry_test_support.h"
#include "sys_windows.h"
#include "temp_dir.h"
#include "userfiles.h"

namespace {

using ov::test::readFile;
using ov::test::Recorder;
using ov::test::writeFile;

// Used only as the path the login item would start.
const std::string kExe = R"(C:\Program Files\Ostrel Vane\bin\ostrel-vane.exe)";
// The exact bytes a change writes. Extra keys in the old file are not carried over.
const std::string kTrueFile = "{\n  \"closeToTray\": true\n}";
const std::string kFalseFile = "{\n  \"closeToTray\": false\n}";

// A store whose desktop.json sits in a folder that does not exist yet, with
// its login item under the test's own keys.
class Prefs : public ov::test::TestKeys {
 protected:
  // The "user data" folder does not exist yet, so a write must create it.
  Prefs() : file(dir.path() / "user data" / "desktop.json") {}
  // A fresh store each call, so that every case reads the file anew.
  ov::prefs store() { return ov::prefs(file.string(), kExe, at); }
  void writeDesktopFile(const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    writeFile(file, text);
  }
  std::filesystem::path file;
};

// The lengths pin the layout. For true: 1 brace + 1 newline + 2 spaces + 13 for the quoted key +
// colon + space + 4 + newline + brace = 25. false adds one letter, for 26.
TEST_F(Prefs, WrittenFormIsExact) {
  EXPECT_EQ(ov::desktopFileText(true), kTrueFile);
  EXPECT_EQ(kTrueFile.size(), 25u);
  EXPECT_EQ(ov::desktopFileText(false), kFalseFile);
  EXPECT_EQ(kFalseFile.size(), 26u);
}

// A missing, empty or non-object file, or a non-boolean value, gives the default true. The key
// matches in any letter case. In both cases where the key appears twice, the result is the default
// true, even where the last value is false.
TEST_F(Prefs, FileFormsAndDefaults) {
  struct formCase {
    std::optional<std::string> text;  // none: no file
    bool closeToTray;
  };
  const std::vector<formCase> cases = {
      {std::nullopt, true},
      {R"({"closeToTray": false})", false},
      {R"({"CLOSEtoTRAY": false})", false},
      {R"({"closeToTray": true})", true},
      {R"({"other": 1, "closeToTray": false})", false},
      {R"({"closeToTray": false, "closetotray": true})", true},
      {R"({"closeToTray": "false"})", true},
      {R"({"closeToTray": 0})", true},
      {R"({"closeToTray": "x", "closeToTray": false})", true},
      {R"({"closeToTray": null})", true},
      {"{}", true},
      {"[false]", true},
      {"false", true},
      {"not json", true},
      {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(no file)"));
    std::error_code ec;
    // The error_code overload keeps the first case, with no file to remove, from throwing.
    std::filesystem::remove(file, ec);
    if (c.text) writeDesktopFile(*c.text);
    ov::prefs p = store();
    // Without a tray nothing hides on close, whatever the file says.
    EXPECT_FALSE(p.hidesOnClose()) << "no tray yet";
    p.setTray(true);
    EXPECT_EQ(p.hidesOnClose(), c.closeToTray);
  }
}

// get combines three sources: the login item from the registry, closeToTray from the file, and the
// tray flag. set takes a pair of optional values, login item first. The file is compared verbatim
// to show that a login-only change does not rewrite it.
TEST_F(Prefs, GetReportsTheLoginItemTheFileAndTheTray) {
  writeDesktopFile(R"({"closeToTray": false})");
  ov::prefs p = store();
  auto before = p.get();
  EXPECT_FALSE(before.LaunchAtLogin);
  EXPECT_FALSE(before.CloseToTray);
  EXPECT_FALSE(before.Tray);

  p.setTray(true);
  auto changed = p.set({true, std::nullopt});
  EXPECT_TRUE(changed.error.ok());
  EXPECT_TRUE(changed.prefs.LaunchAtLogin);
  EXPECT_TRUE(ov::loginItemEnabled(at));
  EXPECT_TRUE(changed.prefs.Tray);
  EXPECT_EQ(readFile(file), R"({"closeToTray": false})") << "login item changes leave the file alone";

  auto off = p.set({false, std::nullopt});
  EXPECT_TRUE(off.error.ok());
  EXPECT_FALSE(off.prefs.LaunchAtLogin);
  EXPECT_FALSE(ov::loginItemEnabled(at));
}

// Even setting the value it already has rewrites the file, which drops the "extra" key.
TEST_F(Prefs, CloseToTrayIsWrittenWholeEvenWhenUnchanged) {
  writeDesktopFile(R"({"closeToTray": true, "extra": [1, 2]})");
  ov::prefs p = store();
  auto same = p.set({std::nullopt, true});
  EXPECT_TRUE(same.prefs.CloseToTray);
  EXPECT_EQ(readFile(file), kTrueFile);

  auto off = p.set({std::nullopt, false});
  EXPECT_FALSE(off.prefs.CloseToTray);
  EXPECT_EQ(readFile(file), kFalseFile);
}

TEST_F(Prefs, TheFolderIsCreated) {
  ov::prefs p = store();
  p.set({std::nullopt, false});
  EXPECT_EQ(readFile(file), kFalseFile);
}

// The second write to disk is never read, because the value read at the first hidesOnClose is kept
// for the life of the store.
TEST_F(Prefs, TheFileIsReadOncePerProcess) {
  writeDesktopFile(R"({"closeToTray": false})");
  ov::prefs p = store();
  p.setTray(true);
  EXPECT_FALSE(p.hidesOnClose());

  writeDesktopFile(R"({"closeToTray": true, "other": 1})");
  EXPECT_FALSE(p.hidesOnClose()) << "an edit after the first read is not seen";
  p.set({std::nullopt, false});
  EXPECT_EQ(readFile(file), kFalseFile) << "the next change writes the single key";
}

// setTray does not read the file. It is first read at the hidesOnClose call, after the file has
// been written.
TEST_F(Prefs, SetTrayDoesNotReadTheFile) {
  ov::prefs p = store();
  p.setTray(true);
  writeDesktopFile(R"({"closeToTray": false})");
  EXPECT_FALSE(p.hidesOnClose()) << "read at the first question, after setTray";
}

// With both values absent the store only queries the Run key, and it never creates desktop.json.
TEST_F(Prefs, AChangeOfNothingOnlyQueries) {
  Recorder recorder;
  ov::prefs p(file.string(), kExe, at, recorder.runner());
  auto result = p.set({});
  EXPECT_TRUE(result.error.ok());
  EXPECT_EQ(recorder.runs, (std::vector<std::vector<std::string>>{{"query", at.runKey, "/v", "Ostrel Vane"}}));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The login item is changed first; its failure leaves closeToTray unapplied in memory and on disk,
// and reports the tool's exit status.
TEST_F(Prefs, AFailedLoginItemChangeLeavesTheFileUntouched) {
  writeDesktopFile(R"({"closeToTray":false})");
  at.runKey = "HKXX\\NoSuchRoot\\Run";  // the tool refuses the key
  ov::prefs p = store();
  p.setTray(true);
  auto result = p.set({true, true});
  ASSERT_FALSE(result.error.ok());
  EXPECT_EQ(result.error.error().text, "exit status 1");
  EXPECT_FALSE(result.prefs.CloseToTray);
  EXPECT_FALSE(p.hidesOnClose()) << "close to tray keeps its old value";
  EXPECT_EQ(readFile(file), R"({"closeToTray":false})");
}

// No write may leave a damaged desktop.json: a failure midway keeps the old
// file whole, and so does a process killed midway.
// A store whose writes of desktop.json call midWrite half way.
ov::prefs storeWith(const std::string& file, const ov::registryPlaces& at, std::function<bool()> midWrite) {
  // Builds a store with the real registry runner and a writer that runs midWrite partway through
  // writeUserFile; a false return from midWrite fails the write.
  return ov::prefs(file, kExe, at, ov::reg, [midWrite](const std::string& path, std::string_view bytes) {
    return ov::writeUserFile(path, bytes, midWrite);
  });
}

class PrefsWrite : public Prefs {
 protected:
  ov::prefs storeWith(std::function<bool()> midWrite) { return ::storeWith(file.string(), at, std::move(midWrite)); }
};

// midWrite returning false aborts the write. set still reports success and applies the value in
// memory, but the file keeps its old bytes.
TEST_F(PrefsWrite, AFailureMidwayKeepsTheOldFile) {
  writeDesktopFile(kTrueFile);
  ov::prefs p = storeWith([] { return false; });
  p.setTray(true);
  auto result = p.set({std::nullopt, false});
  EXPECT_TRUE(result.error.ok()) << "a failed write is silent";
  EXPECT_FALSE(p.hidesOnClose()) << "the new value applies all the same";
  EXPECT_EQ(readFile(file), kTrueFile);
  // Exactly one entry, desktop.json, remains in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
      << "no temporary file is left behind";
}

// Sixteen stale temporary files named file.<pid>-<n>.tmp are in place; the write still lands, so
// names already taken do not stop it.
TEST_F(PrefsWrite, LeftoversOfAKilledProcessWithOurIdDoNotBlockAWrite) {
  // Temporary files as a killed earlier process with this process id left them.
  std::filesystem::create_directories(file.parent_path());
  const std::string pid = std::to_string(GetCurrentProcessId());
  for (int n = 1; n <= 16; ++n) writeFile(file.string() + "." + pid + "-" + std::to_string(n) + ".tmp", "stale");
  ov::prefs p = store();
  p.set({std::nullopt, false});
  EXPECT_EQ(readFile(file), kFalseFile);
}

TEST(PrefsKilledWrite, KeepsTheOldFile) {
  // The death test's child runs this body again from the start: it finds the
  // parent's file through the environment and makes nothing of its own.
  static const wchar_t* kVar = L"OV_TEST_KILLED_WRITE_FILE";
  std::optional<ov::test::TempDir> dir;
  // GetEnvironmentVariableW returns 0 when the variable is unset, so the resize leaves the parent
  // with empty text; the child gets the path the parent set.
  std::wstring shared(MAX_PATH * 4, L'\0');
  shared.resize(GetEnvironmentVariableW(kVar, shared.data(), static_cast<DWORD>(shared.size())));
  // Only the parent makes the folder and the old file; the optional keeps that folder alive
  // through the parent's whole run.
  if (!::testing::internal::InDeathTestChild()) {
    dir.emplace("ov-killed-write");
    shared = (dir->path() / "desktop.json").wstring();
    writeFile(shared, kTrueFile);
    SetEnvironmentVariableW(kVar, shared.c_str());
  }
  const std::string file = sys::narrow(shared);
  // Only queried, never written.
  ov::registryPlaces at = ov::currentUserPlaces();
  // A per-process Run key that does not exist, so set with no login value only queries it.
  at.runKey = "HKCU\\Software\\OstrelVaneTests\\absent-" + std::to_string(GetCurrentProcessId());

  // In the child, midWrite ends the process with code 7 partway through the write; the parent
  // expects exactly that exit.
  EXPECT_EXIT(
      {
        ov::prefs p = storeWith(file, at, [] {
          TerminateProcess(GetCurrentProcess(), 7);
          return true;
        });
        (void)p.set({std::nullopt, false});
      },
      ::testing::ExitedWithCode(7), "");
  // Cleared so that no later test or child inherits the path.
  SetEnvironmentVariableW(kVar, nullptr);
  EXPECT_EQ(readFile(shared), kTrueFile);

  // A new store with the plain writer can still replace the file after the killed write.
  ov::prefs later(file, kExe, at);
  later.set({std::nullopt, false});
  EXPECT_EQ(readFile(shared), kFalseFile) << "a later write still succeeds";
}

}  // namespace
