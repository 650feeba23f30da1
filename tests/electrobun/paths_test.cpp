// Bundle identity, build settings and the user's folders.
#include "electrobun/paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "electrobun/install_root_name.h"

namespace electrobun {
namespace {

namespace fs = std::filesystem;

struct JoinCase {
  // Each part is a string_view into literals, which outlive the case table.
  std::initializer_list<std::string_view> parts;
  const char* want;
};

TEST(PathJoin, JoinsNonEmptyPartsAndCleans) {
  const JoinCase cases[] = {
      {{"C:\\a", "b"}, "C:\\a\\b"},
      {{"C:\\a", "", "b"}, "C:\\a\\b"},
      {{"C:\\a\\", "b\\"}, "C:\\a\\b"},
      {{"C:\\bundle\\bin", "..", "Resources"}, "C:\\bundle\\Resources"},
      {{"C:\\", "..", "Resources"}, "C:\\Resources"},
      {{"C:\\a", "..", "..", "..", "b"}, "C:\\b"},
      {{"C:\\a", ".", "b", ".", "c"}, "C:\\a\\b\\c"},
      {{"C:/a/b", "c"}, "C:\\a\\b\\c"},
      {{"\\\\host\\share\\x", "..", "..", "y"}, "\\\\host\\share\\y"},
      {{"a", "..", "..", "b"}, "..\\b"},
      {{"", ""}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joinPath(c.parts), c.want) << *c.parts.begin();
  }
}

TEST(PathClean, ResolvesDotsNeverAboveTheRoot) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\..", "C:\\"},
      {"C:\\..\\..\\x", "C:\\x"},
      {"C:\\a\\\\b\\.\\c\\..", "C:\\a\\b"},
      {"C:", "C:."},
      {"C:a\\..\\..", "C:.."},
      {"\\a\\..\\..", "\\"},
      {"", "."},
      {".", "."},
      {"..\\..\\a", "..\\..\\a"},
      {"a\\b\\..\\..", "."},
      {"Z:\\tmp/bundle//bin/", "Z:\\tmp\\bundle\\bin"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
}

TEST(PathDir, IsTheFolderPart) {
  EXPECT_EQ(dirOfPath("C:\\bundle\\bin\\ostrel-vane.exe"), "C:\\bundle\\bin");
  // At a root the trailing separator stays, for both drive and UNC roots; a bare file name gives
  // ".".
  EXPECT_EQ(dirOfPath("C:\\ostrel-vane.exe"), "C:\\");
  EXPECT_EQ(dirOfPath("\\\\host\\share\\x.exe"), "\\\\host\\share\\");
  EXPECT_EQ(dirOfPath("x.exe"), ".");
}

TEST(InstallRootName, SafetyRule) {
  // 256 bytes is the longest name accepted; one more byte is refused.
  const std::string longest(256, 'n');
  const std::pair<std::string, bool> cases[] = {
      {"Ostrel Vane", true},
      {"beta-2", true},
      {"CON", true},  // device names are not the rule's concern
      {"caf\xc3\xa9", true},
      {"\x80\xff", true},
      {longest, true},
      {longest + "n", false},
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},  // ends in a full stop
      {"name.", false},
      {"name ", false},
      {" name", true},
      {"a/b", false},
      {"a\\b", false},
      {"a:b", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\"b", false},
      {"100%", false},
      {"a*", false},
      {"a<b", false},
      {"a>b", false},
      {"a?", false},
      {"a|b", false},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(isSafeInstallRootName(name), safe) << name;
}

TEST(JsonStringField, ReadsOneStringMember) {
  struct Case {
    const char* json;
    const char* want;
  } const cases[] = {
      {R"({"name":"Vane"})", "Vane"},
      {R"({"name":""})", ""},
      {R"({"name":null})", ""},  // null is the empty text, not the fallback
      {R"({"name":"a\u00e9\n"})", "a\xc3\xa9\n"},
      {R"({"name":"first","name":"last"})", "last"},
      {R"({"na\u006de":"Vane"})", "Vane"},  // keys are compared decoded
      {R"({"Name":"Vane"})", "fb"},  // keys match case-sensitively
      {R"({"name":5})", "fb"},
      {R"({"name":true})", "fb"},
      {R"({"name":{}})", "fb"},
      {R"({"name":["x"]})", "fb"},
      {R"({})", "fb"},
      {"null", "fb"},
      {R"(["name"])", "fb"},
      {R"("name")", "fb"},
      {"\xef\xbb\xbf{\"name\":\"Vane\"}", "fb"},  // a byte-order mark is not JSON
      {R"({"name":"Vane"} x)", "fb"},
      {R"({"name":"Vane")", "fb"},
      {"", "fb"},
      {" {\"name\" : \"Vane\"}\n", "Vane"},
  };
  // "fb" is the fallback, so any case expecting it proves that the member was not read.
  for (const auto& c : cases) EXPECT_EQ(JsonStringField(c.json, "name", "fb"), c.want) << c.json;
}

// A bundle in a folder of its own: <root>\bin and <root>\Resources.
class BundleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() /
            ("ov-paths-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "Resources");
    // These are native std::filesystem paths, not passed through any Z: mapping.
    bundle_.ExeDir = (root_ / "bin").string();
    bundle_.ResourcesDir = (root_ / "Resources").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void write(const char* name, const std::string& text) {
    std::ofstream(root_ / "Resources" / name, std::ios::binary) << text;
  }

  fs::path root_;
  BundlePaths bundle_;
};

TEST_F(BundleFiles, AppInfoFieldsFallBackOneByOne) {
  struct Case {
    const char* json;
    AppInfo want;
  } const cases[] = {
      {R"({"identifier":"com.x.y","name":"X","channel":"beta"})", {"com.x.y", "X", "beta"}},
      {"{}", {std::string(kDefaultAppIdentifier), "Electrobun", "dev"}},
      {R"({"name":"X"})", {std::string(kDefaultAppIdentifier), "X", "dev"}},
      {R"({"channel":null})", {std::string(kDefaultAppIdentifier), "Electrobun", ""}},
      {R"({"channel":5})", {std::string(kDefaultAppIdentifier), "Electrobun", "dev"}},
      {R"({"Identifier":"com.x.y"})", {std::string(kDefaultAppIdentifier), "Electrobun", "dev"}},
      {"\xef\xbb\xbf{\"identifier\":\"com.x.y\",\"name\":\"X\",\"channel\":\"beta\"}",
       {std::string(kDefaultAppIdentifier), "Electrobun", "dev"}},
      {"not json", {std::string(kDefaultAppIdentifier), "Electrobun", "dev"}},
  };
  for (const auto& c : cases) {
    // Every case overwrites the same version.json.
    write("version.json", c.json);
    auto app = ResolveAppInfoFromBundle(bundle_);
    ASSERT_TRUE(app.ok()) << c.json;
    EXPECT_EQ(app->Identifier, c.want.Identifier) << c.json;
    EXPECT_EQ(app->Name, c.want.Name) << c.json;
    EXPECT_EQ(app->Channel, c.want.Channel) << c.json;
  }
}

TEST_F(BundleFiles, MissingVersionFileIsTheReadError) {
  auto app = ResolveAppInfoFromBundle(bundle_);
  ASSERT_FALSE(app.ok());
  // The error is "open <path>: " followed by a non-empty system text. That text has no trailing
  // line break, unlike eb_dlerror's.
  const std::string prefix = "open " + joinPath({bundle_.ResourcesDir, "version.json"}) + ": ";
  EXPECT_EQ(app.error().text.substr(0, prefix.size()), prefix);
  EXPECT_GT(app.error().text.size(), prefix.size());
  EXPECT_NE(app.error().text.back(), '\n');
}

TEST_F(BundleFiles, ExitOnLastWindowClosed) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"runtime":{"exitOnLastWindowClosed":false}})", false},
      {R"({"runtime":{"exitOnLastWindowClosed":true}})", true},
      {R"({"Runtime":{"ExitOnLastWindowClosed":false}})", false},
      {R"({"RUNTIME":{"exitonlastwindowclosed":false},"appUrl":5})", false},
      {R"({"runtime":{"exitOnLastWindowClosed":"false"}})", true},
      {R"({"runtime":{"exitOnLastWindowClosed":null}})", true},
      {R"({"runtime":{"exitOnLastWindowClosed":0}})", true},
      {R"({"runtime":{}})", true},
      {R"({"runtime":null})", true},
      {R"({"runtime":[]})", true},
      {R"({"runtime":{"exitOnLastWindowClosed":false,"appUrl":"https://x"},"other":[1]})", false},
      {R"({"exitOnLastWindowClosed":false})", true},
      {"null", true},
      {"[]", true},
      {"{", true},
  };
  for (const auto& [json, want] : cases) {
    write("build.json", json);
    EXPECT_EQ(ExitOnLastWindowClosedFromBuildConfig(bundle_), want) << json;
  }
}

TEST_F(BundleFiles, ExitOnLastWindowClosedDefaultsWithoutBuildFile) {
  EXPECT_TRUE(ExitOnLastWindowClosedFromBuildConfig(bundle_));
}

TEST(ResolveBundlePaths, ResourcesLieBesideTheExecutablesFolder) {
  // This resolves from the running test executable, whose folder must hold electrobun_tests.exe.
  auto bundle = ResolveBundlePaths();
  ASSERT_TRUE(bundle.ok()) << bundle.error().text;
  // Resources is the cleaned join of ExeDir, "..", "Resources", so it sits beside bin, not inside
  // it.
  EXPECT_EQ(bundle->ResourcesDir, joinPath({bundle->ExeDir, "..", "Resources"}));
  EXPECT_TRUE(fs::exists(fs::path(bundle->ExeDir) / "electrobun_tests.exe"));
}

// Sets environment variables for one test and puts the old values back.
class Environment : public ::testing::Test {
 protected:
  // An empty optional removes the variable; an empty text sets it empty.
  void set(const char* name, std::optional<std::string> value) {
    remember(name);
    // A null value pointer removes the variable.
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      // This restores each variable to its value from before the test, removing those that did not
      // exist then.
      SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    }
  }

 private:
  void remember(const char* name) {
    for (auto& s : saved_) {
      // Only the first value seen is saved, so setting a variable twice still restores its value
      // from before the test.
      if (s.first == name) return;
    }
    // The buffer is as large as the largest environment value Windows allows.
    char buf[32768];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    // A return of 0 with ERROR_ENVVAR_NOT_FOUND means the variable was absent; any other result is
    // saved as its text.
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
      saved_.emplace_back(name, std::nullopt);
    } else {
      saved_.emplace_back(name, std::string(buf, n));
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Environment, HomeIsRequired) {
  // Both an unset and an empty USERPROFILE fail with the same text.
  for (auto home : {std::optional<std::string>(), std::optional<std::string>("")}) {
    set("USERPROFILE", home);
    auto paths = ResolvePaths({"com.x.y", "X", "beta"});
    ASSERT_FALSE(paths.ok());
    EXPECT_EQ(paths.error().text, "%userprofile% is not defined");
  }
}

TEST_F(Environment, FoldersFromTheEnvironment) {
  set("USERPROFILE", "C:\\Users\\u");
  set("LOCALAPPDATA", "D:\\local");
  set("APPDATA", "D:\\roaming");
  set("TEMP", "D:\\temp");
  set("TMP", "D:\\tmp");
  set("ELECTROBUN_INSTALL_ROOT_NAME", std::nullopt);
  auto p = ResolvePaths({"com.x.y", "X", "beta"});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->Home, "C:\\Users\\u");
  // LOCALAPPDATA serves AppData, Cache and Logs; APPDATA serves Config; TEMP is preferred over
  // TMP.
  EXPECT_EQ(p->AppData, "D:\\local");
  EXPECT_EQ(p->Cache, "D:\\local");
  EXPECT_EQ(p->Logs, "D:\\local");
  EXPECT_EQ(p->Config, "D:\\roaming");
  EXPECT_EQ(p->Temp, "D:\\temp");
  EXPECT_EQ(p->Documents, "C:\\Users\\u\\Documents");
  EXPECT_EQ(p->Downloads, "C:\\Users\\u\\Downloads");
  EXPECT_EQ(p->Desktop, "C:\\Users\\u\\Desktop");
  EXPECT_EQ(p->Pictures, "C:\\Users\\u\\Pictures");
  EXPECT_EQ(p->Music, "C:\\Users\\u\\Music");
  EXPECT_EQ(p->Videos, "C:\\Users\\u\\Videos");
  // With no install root name, UserData is LOCALAPPDATA\identifier\channel, and the cache and log
  // folders share it.
  EXPECT_EQ(p->UserData, "D:\\local\\com.x.y\\beta");
  EXPECT_EQ(p->UserCache, p->UserData);
  EXPECT_EQ(p->UserLogs, p->UserData);
}

TEST_F(Environment, EmptyVariablesFallBack) {
  set("USERPROFILE", "C:\\Users\\u");
  set("LOCALAPPDATA", "");
  set("APPDATA", "");
  set("TEMP", std::nullopt);
  set("TMP", "");
  auto p = ResolvePaths({"com.x.y", "X", "beta"});
  ASSERT_TRUE(p.ok());
  // An empty LOCALAPPDATA or APPDATA falls back to the AppData\Local or AppData\Roaming folder
  // under Home.
  EXPECT_EQ(p->AppData, "C:\\Users\\u\\AppData\\Local");
  EXPECT_EQ(p->Cache, "C:\\Users\\u\\AppData\\Local");
  EXPECT_EQ(p->Logs, "C:\\Users\\u\\AppData\\Local");
  EXPECT_EQ(p->Config, "C:\\Users\\u\\AppData\\Roaming");
  // With TEMP unset and TMP empty, Temp is C:\Temp.
  EXPECT_EQ(p->Temp, "C:\\Temp");

  set("TMP", "D:\\tmp");
  // With TEMP still unset, a non-empty TMP is used.
  EXPECT_EQ(tempDir(), "D:\\tmp");
}

TEST_F(Environment, EnvironmentValuesAreUsedUnchanged) {
  set("LOCALAPPDATA", "D:\\x\\..\\local\\");
  // The environment value comes back unchanged, with its ".." and trailing separator.
  EXPECT_EQ(appDataDir("C:\\h"), "D:\\x\\..\\local\\");
}

TEST_F(Environment, AppScopedFolderAndInstallRootName) {
  set("LOCALAPPDATA", "D:\\local");
  const std::string base = "D:\\local";
  const AppInfo app{"com.x.y", "X", "beta"};
  const std::pair<std::string, std::string> cases[] = {
      {"", "D:\\local\\com.x.y\\beta"},
      {"Vane Beta", "D:\\local\\com.x.y\\Vane Beta"},
      {std::string(256, 'n'), "D:\\local\\com.x.y\\" + std::string(256, 'n')},
      {std::string(257, 'n'), "D:\\local\\com.x.y\\beta"},
      {"name.", "D:\\local\\com.x.y\\beta"},
      {"name ", "D:\\local\\com.x.y\\beta"},
      {"a/b", "D:\\local\\com.x.y\\beta"},
      {"a\\b", "D:\\local\\com.x.y\\beta"},
      {"a:b", "D:\\local\\com.x.y\\beta"},
      {"..", "D:\\local\\com.x.y\\beta"},
  };
  for (const auto& [rootName, want] : cases) {
    set("ELECTROBUN_INSTALL_ROOT_NAME", rootName);
    EXPECT_EQ(appScopedDir(base, app), want) << rootName;
  }

  set("ELECTROBUN_INSTALL_ROOT_NAME", "Vane Beta");
  // An empty channel or identifier gives the base alone, even with a safe install root name set.
  EXPECT_EQ(appScopedDir(base, {"com.x.y", "X", ""}), base);
  EXPECT_EQ(appScopedDir(base, {"", "X", "beta"}), base);
}

}  // namespace
}  // namespace electrobun
