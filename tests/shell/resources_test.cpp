#include "resources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "build_config.h"
#include "electrobun/os.h"
#include "host_paths.h"

namespace {

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
  std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

TEST(OriginOf, Table) {
  const struct {
    const char* address;
    const char* origin;
  } cases[] = {
      {"https://app.example", "https://app.example"},
      {"https://app.example/docs/x?y=1#z", "https://app.example"},
      {"HTTP://User:Secret@App.EXAMPLE:8080/x", "http://app.example:8080"},
      {"https://app.example:443/", "https://app.example:443"},  // a default port stays
      {"http://[::1]:5180/", "http://[::1]:5180"},
      {"http:///x", ""},
      {"http:/x", ""},
      {"http:g", ""},
      {"/docs", ""},
      {"//app.example/docs", ""},
      {"mailto:someone@app.example", ""},
      {"ftp://app.example/", ""},
      {"ostrel-vane://docs", ""},
      {"https://app example/", ""},
      {"https://app.example:x/", ""},
      {"https://app.example/%zz", ""},
      {"https://app.example/search?q=50%", "https://app.example"},
      {"https://app.example/#%zz", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ov::originOf(c.address), c.origin) << c.address;
  }
}

TEST(PageURL, Table) {
  const struct {
    const char* base;
    const char* page;
    const char* address;
  } cases[] = {
      {"https://app.example", "/docs/x?y=1#z", "https://app.example/docs/x?y=1#z"},
      {"https://app.example", "docs", "https://app.example/docs"},
      {"https://app.example", "", "https://app.example"},
      {"https://app.example", "/../../docs/./x", "https://app.example/docs/x"},
      {"https://app.example", "HTTPS://APP.Example/x", "https://APP.Example/x"},
      {"https://app.example", "https://app.example/a%2Fb", "https://app.example/a%2Fb"},
      // Anything that leaves the origin gives its root.
      {"https://app.example", "https://other.example/x", "https://app.example/"},
      {"https://app.example", "//other.example/x", "https://app.example/"},
      {"https://app.example", "http://app.example/x", "https://app.example/"},
      {"https://app.example", "https://app.example:443/x", "https://app.example/"},
      {"https://app.example", "mailto:someone@app.example", "https://app.example/"},
      {"https://app.example", "javascript:alert(1)", "https://app.example/"},
      {"https://app.example", "//", "https://app.example/"},
      {"https://app.example", "/%zz", "https://app.example/"},
      {"https://app.example", "/search?q=50%", "https://app.example/search?q=50%"},
      {"https://app.example/search?q=50%#f", "", "https://app.example/search?q=50%"},
      {"https://app.example", "/x\n", "https://app.example/"},
      // A start page with a path: references resolve against it, the fallback is the root.
      {"https://app.example/start/page?x=1#f", "other", "https://app.example/start/other"},
      {"https://app.example/start/page?x=1#f", "", "https://app.example/start/page?x=1"},
      {"https://app.example/start/page?x=1#f", "//evil.example", "https://app.example/"},
      {"https://user@app.example/start", "/docs", "https://user@app.example/docs"},
      // A base that does not parse comes back as it is.
      {"https://app example/", "/docs", "https://app example/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ov::pageURL(c.base, c.page), c.address) << c.base << " + " << c.page;
  }
}

// A fresh folder under the temporary folder for each test, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / (std::string("ov-resources-") + info->test_suite_name() + "-" + info->name() +
                                         "-" + std::to_string(counter++));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string folder() const { return utf8(root_); }
  std::string path(const std::string& relative) const { return utf8((root_ / fs::path(relative)).make_preferred()); }

  void write(const std::string& relative, const std::string& content) const {
    fs::path p = root_ / fs::path(relative);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }


  fs::path root_;
};

using StartURL = TempFolder;

TEST_F(StartURL, FromBuildSettings) {
  const std::string dev = buildconfig::devOrigin;
  const std::string production = buildconfig::productionOrigin;
  const struct {
    const char* buildJson;  // nullptr: no build.json
    const char* devStart;
    const char* stableStart;
  } cases[] = {
      {R"({"runtime":{"appUrl":"https://staging.example/app?x=1"}})", "https://staging.example/app?x=1",
       "https://staging.example/app?x=1"},
      {R"({"runtime":{"appUrl":"https://staging.example/app?q=50%"}})", "https://staging.example/app?q=50%",
       "https://staging.example/app?q=50%"},
      {R"({"runtime":{"appUrl":"HTTPS://Staging.Example"}})", "https://Staging.Example", "https://Staging.Example"},
      {R"({"Runtime":{"appUrl":"https://staging.example"},"other":1})", "https://staging.example",
       "https://staging.example"},
      {nullptr, nullptr, nullptr},
      {"not json", nullptr, nullptr},
      {"\xEF\xBB\xBF{\"runtime\":{\"appUrl\":\"https://staging.example\"}}", nullptr, nullptr},
      {"[1]", nullptr, nullptr},
      {R"({"runtime":"https://staging.example"})", nullptr, nullptr},
      {R"({"runtime":null})", nullptr, nullptr},
      {R"({"runtime":{"appUrl":5}})", nullptr, nullptr},
      {R"({"runtime":{"appUrl":null}})", nullptr, nullptr},
      {R"({"runtime":{"appUrl":""}})", nullptr, nullptr},
      {R"({"runtime":{"AppUrl":"https://staging.example"}})", nullptr, nullptr},
      {R"({"runtime":{"appUrl":"/docs"}})", nullptr, nullptr},
      {R"({"runtime":{"appUrl":"ftp://staging.example/"}})", nullptr, nullptr},
      {R"({"runtime":{"appUrl":"https:///docs"}})", nullptr, nullptr},
  };
  electrobun::BundlePaths bundle{folder(), folder()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buildJson ? c.buildJson : "(no build.json)");
    fs::remove(root_ / "build.json");
    if (c.buildJson) write("build.json", c.buildJson);
    EXPECT_EQ(ov::startURL(bundle, {"id", "name", "dev"}), c.devStart ? c.devStart : dev);
    EXPECT_EQ(ov::startURL(bundle, {"id", "name", "stable"}), c.stableStart ? c.stableStart : production);
    EXPECT_EQ(ov::startURL(bundle, {"id", "name", "Dev"}), c.stableStart ? c.stableStart : production);
  }
}

TEST_F(StartURL, UnreadableBuildSettingsGiveTheChannelsOrigin) {
  fs::create_directories(root_ / "build.json");
  EXPECT_EQ(ov::runtimeSetting(folder(), "appUrl"), "");
  EXPECT_EQ(ov::startURL({folder(), folder()}, {"id", "name", "dev"}), buildconfig::devOrigin);
}

TEST(StartOrigins, HaveTheFormTheShellExpects) {
  EXPECT_EQ(ov::originOf(buildconfig::devOrigin), buildconfig::devOrigin);
  EXPECT_TRUE(std::string(buildconfig::devOrigin).starts_with("http://"));
  EXPECT_TRUE(std::string(buildconfig::devOrigin).ends_with(":5180"));
  EXPECT_EQ(ov::originOf(buildconfig::productionOrigin), buildconfig::productionOrigin);
  EXPECT_TRUE(std::string(buildconfig::productionOrigin).starts_with("https://"));
}

using FindResource = TempFolder;

TEST_F(FindResource, PrefersTheAppFolderThenTheFolderItself) {
  write("app/views/assets/icon.ico", "a");
  write("views/assets/icon.ico", "b");
  EXPECT_EQ(ov::findResource(folder(), "views/assets/icon.ico"), path("app/views/assets/icon.ico"));
  fs::remove_all(root_ / "app");
  EXPECT_EQ(ov::findResource(folder(), "views/assets/icon.ico"), path("views/assets/icon.ico"));
  // A folder counts as a direct candidate.
  EXPECT_EQ(ov::findResource(folder(), "views/assets"), path("views/assets"));
}

TEST_F(FindResource, WalksTheTreeInLexicalOrder) {
  // Byte order puts capitals first.
  write("b/views/assets/tray.ico", "");
  write("a/deep/er/views/assets/tray.ico", "");
  write("C/views/assets/tray.ico", "");
  EXPECT_EQ(ov::findResource(folder(), "views/assets/tray.ico"), path("C/views/assets/tray.ico"));
  EXPECT_EQ(ov::findResource(folder(), "views\\assets\\tray.ico"), path("C/views/assets/tray.ico"));
  fs::remove_all(root_ / "C");
  EXPECT_EQ(ov::findResource(folder(), "views/assets/tray.ico"), path("a/deep/er/views/assets/tray.ico"));
}

TEST_F(FindResource, MatchesWholeNamesExactly) {
  write("x/Views/assets/tray.ico", "");
  write("x/oldviews/assets/tray.ico", "");
  write("y/views/assets/tray.ico/inner", "");  // a folder of that name is no match
  EXPECT_EQ(ov::findResource(folder(), "views/assets/tray.ico"), "");
}

TEST(FindResourceLinks, WalkDoesNotEnterLinkedFolders) {
  // Wine cannot make Windows links, so the build lays out this tree with a
  // Unix link (seen as a reparse point): a-link -> z/. Through the link the
  // file would come first in walk order.
  std::string tree = utf8(ov::test::hostPath(OV_LINKED_TREE));
  EXPECT_EQ(ov::findResource(tree, "views/assets/tray.ico"), tree + "\\z\\views\\assets\\tray.ico");
}

// Only name surrogates are links; cloud placeholders and deduplicated
// folders are reparse points too, and ordinary folders for the walk.
TEST(FindResourceLinks, OnlyNameSurrogatesAreLinks) {
  constexpr unsigned long kReparsePoint = 0x400, kDirectory = 0x10;
  const struct {
    const char* what;
    unsigned long attributes, tag;
    bool link;
  } cases[] = {
      {"symbolic link", kDirectory | kReparsePoint, 0xA000000CUL, true},
      {"junction or mount point", kDirectory | kReparsePoint, 0xA0000003UL, true},
      {"cloud placeholder", kDirectory | kReparsePoint, 0x9000001AUL, false},
      {"cloud placeholder, another provider", kDirectory | kReparsePoint, 0x9000F01AUL, false},
      {"deduplicated", kDirectory | kReparsePoint, 0x80000013UL, false},
      {"WSL link", kReparsePoint, 0xA000001DUL, true},
      {"no tag, as Wine lists a Unix link", kDirectory | kReparsePoint, 0, true},
      {"no reparse point, a stale tag", kDirectory, 0xA000000CUL, false},
      {"plain folder", kDirectory, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(electrobun::os::isLinkReparse(c.attributes, c.tag), c.link) << c.what;
  }
}

TEST_F(FindResource, MissingFolderFindsNothing) {
  EXPECT_EQ(ov::findResource(path("absent"), "views/assets/tray.ico"), "");
}

}  // namespace
