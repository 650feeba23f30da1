// The tray through the shell: its creation, the menu as the core receives
// it, the page's texts, and what each entry does.
#include <filesystem>
#include <string>

// The fixture first: <windows.h> renames some of the core's operations.
#include "shell_fixture.h"
// clang-format off
#include "registry_test_support.h"
// clang-format on

namespace {

using namespace ov::test;

const std::string kDefaultMenu =
    R"([{"action":"tray:open","enabled":true,"label":"Open Ostrel Vane"},{"type":"divider"},)"
    R"({"action":"tray:launch","checked":false,"enabled":true,"label":"Open at login","type":"checkbox"},)"
    R"({"action":"tray:keep","checked":true,"enabled":true,"label":"Keep running when the window is closed",)"
    R"("type":"checkbox"},{"type":"divider"},{"action":"tray:quit","enabled":true,"label":"Quit Ostrel Vane"}])";

class TrayTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (!sh) return;
    const std::string pid = std::to_string(GetCurrentProcessId());
    root = "HKCU\\Software\\OstrelVaneTests\\" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + pid;
    // The login item in a key of the test's own, so that tests never see
    // each other's.
    sh->prefs = std::make_unique<ov::prefs>(prefsFile().string(), "C:\\app\\ostrel-vane.exe",
                                            ov::registryPlaces{root + "\\Run", "Ostrel Vane", root + "\\Classes", "x"});
    std::filesystem::create_directories(dir.path() / "Resources" / "views" / "assets");
    writeFile(dir.path() / "Resources" / "views" / "assets" / "tray.ico", "icon");
  }
  void TearDown() override {
    if (!root.empty()) (void)ov::reg({"delete", root, "/f"});
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\OstrelVaneTests");
  }

  std::filesystem::path prefsFile() const { return dir.path() / "user" / "desktop.json"; }

  std::uint32_t createTray() {
    sh->createTray();
    auto trays = core->trays();
    EXPECT_EQ(trays.size(), 1u);
    return trays.empty() ? 0 : trays.front();
  }
  std::string menu(std::uint32_t tray) { return core->tray(tray).text("menu"); }
  // Menus handed to the core so far.
  std::size_t menus() { return core->calls("setTrayMenu").size(); }

  // Raises an action as the core would and waits for its task to act.
  void choose(std::uint32_t tray, const std::string& action) {
    ASSERT_TRUE(core->raise("tray", {std::to_string(tray), quote(action)}).ok) << action;
  }

  std::string root;
};

TEST_F(TrayTest, CreatedWithItsTitlePictureAndMenu) {
  std::uint32_t tray = createTray();
  ASSERT_NE(tray, 0u);
  auto created = core->calls("createTray");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].text(0), "Ostrel Vane");
  EXPECT_EQ(created[0].text(1), (dir.path() / "Resources" / "views" / "assets" / "tray.ico").string());
  EXPECT_EQ(created[0].args.at(2), "0");
  EXPECT_EQ(created[0].args.at(3), created[0].args.at(4));
  EXPECT_NE(created[0].args.at(3), "0");
  EXPECT_EQ(menu(tray), kDefaultMenu);
  EXPECT_EQ(core->tray(tray).text("title"), "Ostrel Vane");
  EXPECT_TRUE(sh->prefs->get().Tray);
}

TEST_F(TrayTest, WithoutAPictureOrATrayTheRunGoesOn) {
  std::filesystem::remove(dir.path() / "Resources" / "views" / "assets" / "tray.ico");
  ASSERT_TRUE(core->failNext("createTray", "no notification area").ok);
  ::testing::internal::CaptureStderr();
  sh->createTray();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ostrel-vane: the tray icon isn't in the bundle (" + (dir.path() / "Resources").string() +
                     ")\nostrel-vane: no tray icon: no notification area\n");
  EXPECT_FALSE(sh->prefs->get().Tray) << "windows would hide to a tray that is not there";
  // Without a tray, refreshes and clicks on any id do nothing.
  auto w = openMain();
  ASSERT_TRUE(w);
  request(w, 1, "set_tray_labels", R"({"labels":{"open":"Open"}})");
  EXPECT_EQ(menus(), 0u);
  EXPECT_TRUE(core->calls("setTrayTitle").empty());
}

TEST_F(TrayTest, WithoutTheOptionalCoreFunctionsTheTitleStillFollows) {
  sh->ext.reset();  // the core has no setTrayMenu
  std::uint32_t tray = createTray();
  auto w = openMain();
  ASSERT_TRUE(w && tray);
  auto titles = core->calls("setTrayTitle");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0].args, (std::vector<std::string>{std::to_string(tray), quote("Ostrel Vane")}));

  request(w, 1, "set_tray_labels", R"({"labels":{"tooltip":"Tip"}})");
  EXPECT_EQ(core->tray(tray).text("title"), "Tip");
  EXPECT_EQ(menus(), 0u);
}

TEST_F(TrayTest, PageLabelsReplaceTheTextsTheyGive) {
  std::uint32_t tray = createTray();
  auto w = openMain();
  ASSERT_TRUE(w && tray);
  const std::string big(1 << 20, 'q');
  struct Case {
    const char* name;
    std::string args;
    bool refreshed;
    const char* expect;  // a part of the menu or title afterwards
  };
  const std::vector<Case> cases{
      {"texts", R"({"labels":{"open":"Open <&>","tooltip":"Tip"}})", true, R"("label":"Open \u003c\u0026\u003e")"},
      {"a key in capitals", R"({"labels":{"QUIT":"Leave"}})", true, R"("label":"Leave")"},
      {"an empty text keeps the label", R"({"labels":{"quit":""}})", true, R"("label":"Leave")"},
      {"null", R"({"labels":null})", true, R"("label":"Leave")"},
      {"a number", R"({"labels":{"quit":"Stop","open":1}})", false, R"("label":"Leave")"},
      {"not an object", R"({"labels":["Stop"]})", false, R"("label":"Leave")"},
      {"no labels", R"({})", false, R"("label":"Leave")"},
      {"a megabyte", R"({"labels":{"keepRunning":")" + big + R"("}})", true, R"("label":"qqqq)"},
  };
  std::int64_t id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = menus();
    ++id;
    EXPECT_EQ(request(w, id, "set_tray_labels", c.args), R"({"id":)" + std::to_string(id) + R"(,"ok":true,"result":null})");
    EXPECT_EQ(menus(), before + (c.refreshed ? 1 : 0));
    EXPECT_NE(menu(tray).find(c.expect), std::string::npos);
  }
  EXPECT_EQ(core->tray(tray).text("title"), "Tip");
  EXPECT_NE(menu(tray).find(R"("label":"Open \u003c\u0026\u003e")"), std::string::npos);
}

TEST_F(TrayTest, EachEntryActsOnATaskOfItsOwn) {
  std::uint32_t tray = createTray();
  auto w = openMain();
  auto other = sh->openWindow("https://app.example/other", false, false);
  ASSERT_TRUE(w && other.ok() && tray);

  // Keep running: the file, every window's page and the menu follow.
  choose(tray, "tray:keep");
  ASSERT_TRUE(eventually([&] { return events((*other)->view, "ov:prefs").size() == 1; }));
  EXPECT_EQ(events(w->view, "ov:prefs"), (std::vector<std::string>{
                                             R"({"launchAtLogin":false,"closeToTray":false,"tray":true})"}));
  EXPECT_EQ(readFile(prefsFile()), "{\n  \"closeToTray\": false\n}");
  EXPECT_NE(menu(tray).find(R"("action":"tray:keep","checked":false)"), std::string::npos);

  // Launch at login: the login item appears in the registry.
  choose(tray, "tray:launch");
  ASSERT_TRUE(eventually([&] { return events(w->view, "ov:prefs").size() == 2; }));
  EXPECT_TRUE(sh->prefs->get().LaunchAtLogin);
  EXPECT_NE(menu(tray).find(R"("action":"tray:launch","checked":true)"), std::string::npos);

  // Open, and a click on the icon itself, bring the hidden main window back.
  for (const auto& [from, action] : std::vector<std::pair<std::uint32_t, std::string>>{
           {0, "tray:open"}, {tray, "click"}, {tray, "zoom:in"}}) {
    SCOPED_TRACE(action);
    ASSERT_TRUE(core->setWindow(w->id, {"visible=0"}).ok);
    choose(from, action);
    EXPECT_TRUE(eventually([&] { return core->window(w->id).flag("visible"); }));
  }
  // Another tray's unknown action does nothing; zoom and reload act on the
  // window that last had the focus.
  ASSERT_TRUE(core->raise("window-focus", {std::to_string((*other)->id)}).ok);
  choose(tray + 100, "click");
  choose(tray, "zoom:in");
  ASSERT_TRUE(core->waitForCall("webviewSetPageZoom"));
  EXPECT_EQ(core->calls("webviewSetPageZoom")[0].args.at(0), std::to_string((*other)->view));
  choose(tray, "view:reload");
  ASSERT_TRUE(core->waitForCall("webviewReload"));
  EXPECT_EQ(core->calls("webviewReload")[0].args.at(0), std::to_string((*other)->view));

  choose(tray, "tray:quit");
  EXPECT_TRUE(eventually([&] { return core->loop().stopPending; }));
}

TEST_F(TrayTest, AFailedLoginItemWriteFromTheMenuStillRefreshesTheMenuAndThePages) {
  // A login item under a root key that the registry tool refuses: its runs fail.
  sh->prefs = std::make_unique<ov::prefs>(prefsFile().string(), "C:\\app\\ostrel-vane.exe",
                                          ov::registryPlaces{"HKNOSUCHROOT\\Run", "Ostrel Vane", root + "\\Classes", "x"});
  std::uint32_t tray = createTray();
  auto w = openMain();
  ASSERT_TRUE(w && tray);
  const std::size_t before = menus();

  ::testing::internal::CaptureStderr();
  choose(tray, "tray:launch");
  const bool sent = eventually([&] { return events(w->view, "ov:prefs").size() == 1; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "not reported";
  ASSERT_TRUE(sent);
  EXPECT_EQ(events(w->view, "ov:prefs").front(), R"({"launchAtLogin":false,"closeToTray":true,"tray":true})");
  EXPECT_EQ(menus(), before + 1);
  EXPECT_EQ(menu(tray), kDefaultMenu) << "the check entry stays as it was";
}

}  // namespace
