/*
 * Tests the registrations the shell makes in the Windows registry through reg.exe: the login item
 * under the Run key, two URL schemes, and an application identity key with its icon. It also
 * checks that arguments reach the tool unchanged, how exit statuses read, and the process's
 * AppUserModelID. The TestKeys fixture supplies at, root, dir and values(), which exports what was
 * written. A Recorder runner captures the argument lists instead of running them.
 */
#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "build_config.h"
#include "desktop_windows.h"
#include "identity_windows.h"
#include "resources.h"
#include "registry_test_support.h"
#include "sys_windows.h"

namespace {

using ov::registryPlaces;
using ov::test::exported;
using ov::test::NoToolOnPath;
using ov::test::Recorder;
using Registration = ov::test::TestKeys;

const std::string kExe = R"(C:\Program Files\Ostrel Vane\bin\ostrel-vane.exe)";

// The value is the quoted executable followed by --autostart. Turning the item on again overwrites
// it with the new path.
TEST_F(Registration, LoginItemStartsTheExecutableWithTheMarker) {
  EXPECT_FALSE(ov::loginItemEnabled(at));
  auto on = ov::setLoginItem(kExe, true, at);
  ASSERT_TRUE(on.ok()) << on.error().text;
  EXPECT_TRUE(ov::loginItemEnabled(at));
  EXPECT_EQ(values()[at.runKey]["Ostrel Vane"], "\"" + kExe + "\" --autostart");

  // Turning it on again writes the current path over the old one.
  const std::string moved = R"(D:\Apps\Ostrel Vane\ostrel-vane.exe)";
  ASSERT_TRUE(ov::setLoginItem(moved, true, at).ok());
  EXPECT_EQ(values()[at.runKey]["Ostrel Vane"], "\"" + moved + "\" --autostart");

  Recorder recorder;
  ASSERT_TRUE(ov::setLoginItem(moved, false, at, recorder.runner()).ok());
  EXPECT_FALSE(ov::loginItemEnabled(at, recorder.runner()));
  ASSERT_EQ(recorder.runs.size(), 3u);  // query, delete, and the check above
  EXPECT_EQ(recorder.runs[1], (std::vector<std::string>{"delete", at.runKey, "/v", "Ostrel Vane", "/f"}));
}

// When the value is absent, turning the item off runs the query alone and no delete.
TEST_F(Registration, TurningOffAnAbsentLoginItemOnlyQueries) {
  Recorder recorder;
  auto off = ov::setLoginItem(kExe, false, at, recorder.runner());
  EXPECT_TRUE(off.ok()) << off.error().text;
  EXPECT_EQ(recorder.runs, (std::vector<std::vector<std::string>>{{"query", at.runKey, "/v", "Ostrel Vane"}}));
}

// With reg.exe hidden from PATH, the query failure reads as no login item and turning it off
// succeeds. Turning it on fails with the start error text, while the scheme and identity
// registrations return quietly.
TEST_F(Registration, AToolThatCannotStartReadsAsNoLoginItem) {
  {
    NoToolOnPath noTool(dir.path());
    EXPECT_FALSE(ov::loginItemEnabled(at));
    auto on = ov::setLoginItem(kExe, true, at);
    ASSERT_FALSE(on.ok());
    EXPECT_EQ(on.error().text, "exec: \"reg.exe\": executable file not found in %PATH%");
    EXPECT_TRUE(ov::setLoginItem(kExe, false, at).ok());
    ov::registerSchemes(kExe, at);
    ov::registerAppIdentity(kExe, dir.path().string(), at);
  }
  // With the tool back, a query of the test root fails, showing that the root was never created.
  EXPECT_FALSE(ov::reg({"query", root}).ok()) << "nothing was written";
}

// Both the fixed scheme and the application identifier get a default value, an empty "URL
// Protocol" value and an open command of the quoted executable with a quoted %1.
TEST_F(Registration, SchemesOpenTheExecutableWithTheLink) {
  ov::registerSchemes(kExe, at);
  exported keys = values();
  for (const std::string& scheme : {std::string("ostrel-vane"), at.appIdentifier}) {
    SCOPED_TRACE(scheme);
    const std::string key = at.classesKey + "\\" + scheme;
    EXPECT_EQ(keys[key], (std::map<std::string, std::string>{{"", "URL:Ostrel Vane"}, {"URL Protocol", ""}}));
    EXPECT_EQ(keys[key + "\\shell\\open\\command"],
              (std::map<std::string, std::string>{{"", "\"" + kExe + "\" \"%1\""}}));
  }
}

// The png is preferred over the ico. With neither present, only DisplayName is written. With an
// empty folder argument, Resources is found beside the executable's bin folder: bundle3/bin holds
// the exe and bundle3/Resources holds the icon.
TEST_F(Registration, IdentityNamesTheBundleIcon) {
  struct bundleCase {
    const char* what;
    std::vector<std::string> files;
    const char* icon;  // expected IconUri, relative to Resources; null: none written
    bool emptyFolderArgument = false;
  };
  const std::vector<bundleCase> cases = {
      {"png and ico", {"views/assets/notify.png", "views/assets/icon.ico"}, "views/assets/notify.png"},
      {"ico only", {"views/assets/icon.ico"}, "views/assets/icon.ico"},
      {"neither", {}, nullptr},
      {"resources beside the exe folder", {"views/assets/icon.ico"}, "views/assets/icon.ico", true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::filesystem::path bundle = dir.path() / ("bundle" + std::to_string(i));
    const std::filesystem::path resources = bundle / "Resources";
    std::filesystem::create_directories(resources);
    for (const auto& f : c.files) {
      std::filesystem::create_directories((resources / f).parent_path());
      ov::test::writeFile(resources / f, "icon");
    }
    registryPlaces own = at;
    // Each case gets its own identifier, so its key holds nothing from earlier cases.
    own.appIdentifier += "." + std::to_string(i);
    const std::string exe = (bundle / "bin" / "ostrel-vane.exe").string();
    ov::registerAppIdentity(exe, c.emptyFolderArgument ? "" : resources.string(), own);

    auto identity = values()[at.classesKey + "\\AppUserModelId\\" + own.appIdentifier];
    EXPECT_EQ(identity["DisplayName"], "Ostrel Vane");
    if (!c.icon) {
      EXPECT_EQ(identity.size(), 1u) << "only DisplayName";
      continue;
    }
    ASSERT_EQ(identity.count("IconUri"), 1u);
    // equivalent compares the files themselves, so slash direction and spelling of the stored path
    // do not matter.
    EXPECT_TRUE(std::filesystem::equivalent(sys::widen(identity["IconUri"]), resources / c.icon))
        << identity["IconUri"];
  }
}

// Each value holds something the command line must quote or escape: spaces, a tab, quotes,
// backslashes before a quote or at the end, non-ASCII letters, or nothing at all. Each must read
// back byte for byte.
TEST_F(Registration, ArgumentsReachTheToolUnchanged) {
  const std::vector<std::string> data = {
      "", "two words", "tab\tinside", R"(say "hi")", R"(C:\with space\)", R"(a\\"b)", R"(end\)", "ünïcödé"};
  const std::string key = root + "\\Quoting";
  for (size_t i = 0; i < data.size(); ++i) {
    auto run = ov::reg({"add", key, "/v", "value " + std::to_string(i), "/d", data[i], "/f"});
    ASSERT_TRUE(run.ok()) << run.error().text;
  }
  exported keys = values();
  for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(keys[key]["value " + std::to_string(i)], data[i]);
}

TEST_F(Registration, AFailedRunReportsItsExitStatus) {
  auto run = ov::reg({"query", root + "\\absent", "/v", "nothing"});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().text, "exit status 1");
}

// The application's own places, checked once against their exact paths: the
// registrations are recorded, not run, so nothing of the user's changes.
TEST(ProductionPlaces, AreTheCurrentUsersKeys) {
  // Every recorded call reports failure, so the first query reads as absent and the login item is
  // added; the expected list fixes the exact order and arguments of all ten calls.
  std::vector<std::vector<std::string>> runs;
  const ov::regRunner record = [&runs](const std::vector<std::string>& args) {
    runs.push_back(args);
    return ov::Status(ov::Error("exit status 1"));  // nothing there yet
  };
  ov::test::TempDir resources("ov-production-places");
  ov::test::writeFile(resources.path() / "views" / "assets" / "icon.ico", "icon");
  // IconUri must be the path findResource returns for the only icon present.
  const std::string icon = ov::findResource(resources.path().string(), "views/assets/icon.ico");
  ASSERT_FALSE(icon.empty());

  EXPECT_FALSE(ov::loginItemEnabled(ov::currentUserPlaces(), record));
  (void)ov::setLoginItem(kExe, true, ov::currentUserPlaces(), record);
  ov::registerSchemes(kExe, ov::currentUserPlaces(), record);
  ov::registerAppIdentity(kExe, resources.path().string(), ov::currentUserPlaces(), record);

  const std::string run = R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)";
  const std::string id = buildconfig::appIdentifier;
  const std::string open = "\"" + kExe + "\" \"%1\"";
  const std::vector<std::vector<std::string>> expected = {
      {"query", run, "/v", "Ostrel Vane"},
      {"add", run, "/v", "Ostrel Vane", "/t", "REG_SZ", "/d", "\"" + kExe + "\" --autostart", "/f"},
      {"add", R"(HKCU\Software\Classes\ostrel-vane)", "/ve", "/d", "URL:Ostrel Vane", "/f"},
      {"add", R"(HKCU\Software\Classes\ostrel-vane)", "/v", "URL Protocol", "/d", "", "/f"},
      {"add", R"(HKCU\Software\Classes\ostrel-vane\shell\open\command)", "/ve", "/d", open, "/f"},
      {"add", R"(HKCU\Software\Classes\)" + id, "/ve", "/d", "URL:Ostrel Vane", "/f"},
      {"add", R"(HKCU\Software\Classes\)" + id, "/v", "URL Protocol", "/d", "", "/f"},
      {"add", R"(HKCU\Software\Classes\)" + id + R"(\shell\open\command)", "/ve", "/d", open, "/f"},
      {"add", R"(HKCU\Software\Classes\AppUserModelId\)" + id, "/v", "DisplayName", "/d", "Ostrel Vane", "/f"},
      {"add", R"(HKCU\Software\Classes\AppUserModelId\)" + id, "/v", "IconUri", "/d", icon, "/f"},
  };
  EXPECT_EQ(runs, expected);
}

// 65535 is written in decimal; from 65536 on the status is written as lower-case hex with 0x, so
// 65536 becomes 0x10000.
TEST(ExitStatusText, DecimalBelow65536ElseHex) {
  EXPECT_EQ(ov::exitStatusText(1), "exit status 1");
  EXPECT_EQ(ov::exitStatusText(65535), "exit status 65535");
  EXPECT_EQ(ov::exitStatusText(65536), "exit status 0x10000");
  EXPECT_EQ(ov::exitStatusText(0xC0000005u), "exit status 0xc0000005");
}

TEST(AppUserModelID, IsTheApplicationIdentifier) {
  ::testing::internal::CaptureStderr();
  // Setting the identity must print no diagnostic.
  ov::setAppUserModelID();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  PWSTR id = nullptr;
  HRESULT hr = GetCurrentProcessExplicitAppUserModelID(&id);
  if (hr != E_NOTIMPL) {  // Wine sets the id but cannot read it back
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(sys::narrow(id), buildconfig::appIdentifier);
    // The shell allocates the returned string, and the caller frees it with CoTaskMemFree.
    CoTaskMemFree(id);
  }

  // The code is written as lower-case hex without padding, so 1 becomes 0x1.
  EXPECT_EQ(ov::appUserModelIDDiagnostic(0x80070057u), "no AppUserModelID (0x80070057)");
  EXPECT_EQ(ov::appUserModelIDDiagnostic(1), "no AppUserModelID (0x1)");
}

}  // namespace
