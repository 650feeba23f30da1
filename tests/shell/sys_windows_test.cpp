#include "sys_windows.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_paths.h"
#include "standin_client.h"

namespace {

TEST(QuoteArg, FollowsTheStandardRules) {
  struct quoteCase {
    const char* arg;
    const char* quoted;
  };
  const quoteCase cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"/ve", "/ve"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a"b)", R"(a\"b)"},
      {R"(C:\dir\file)", R"(C:\dir\file)"},
      {R"(a\\"b)", R"(a\\\\\"b)"},
      {R"(C:\with space\)", R"("C:\with space\\")"},
      {R"(C:\with space\\)", R"("C:\with space\\\\")"},
      {R"(end\)", R"(end\)"},
      {R"(\")", R"(\\\")"},
      {R"("C:\Program Files\x.exe" "%1")", R"("\"C:\Program Files\x.exe\" \"%1\"")"},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::quoteArg(c.arg), c.quoted) << c.arg;
}

// What a child's standard parser makes of the line must be the list we meant.
TEST(CommandLine, ParsesBackToTheSameArguments) {
  const std::vector<std::string> argv = {"prog",    "",        "a b",       "tab\tin",   R"(q"uote)",
                                         R"(tail\)", R"(sp ace\)", R"(x\\"y z)", R"(\\server\share)", "\"",
                                         "ünïcödé"};
  const std::wstring line = sys::widen(sys::commandLine(argv));
  int n = 0;
  LPWSTR* parsed = CommandLineToArgvW(line.c_str(), &n);
  ASSERT_NE(parsed, nullptr);
  std::vector<std::string> back;
  for (int i = 0; i < n; ++i) back.push_back(sys::narrow(parsed[i]));
  LocalFree(parsed);
  EXPECT_EQ(back, argv);
}

// A folder of its own under the temp folder, removed afterwards.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "dir") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (std::string("ov-sys-") + info->name() + "-" + tag + "-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets PATH and the current folder for one test and puts both back.
class Surroundings {
 public:
  Surroundings() : path_(env()), cwd_(std::filesystem::current_path()) {}
  ~Surroundings() {
    SetEnvironmentVariableW(L"PATH", path_.c_str());
    std::filesystem::current_path(cwd_);
  }
  static std::wstring env() {
    std::wstring v(32767, L'\0');
    v.resize(GetEnvironmentVariableW(L"PATH", v.data(), static_cast<DWORD>(v.size())));
    return v;
  }

 private:
  std::wstring path_;
  std::filesystem::path cwd_;
};

// System libraries come from the system folder only: a DLL of that name in
// the current folder or on PATH, which the ordinary search finds, is not it.
TEST(SystemLibrary, LoadsOnlyFromTheSystemFolder) {
  Surroundings restore;
  TempDir planted("planted");
  std::filesystem::copy_file(ov::test::builtCoreDir() / "ElectrobunCore.dll", planted.path() / "ovplanted.dll");
  std::filesystem::current_path(planted.path());
  SetEnvironmentVariableW(L"PATH", planted.path().c_str());

  HMODULE ordinary = LoadLibraryExA("ovplanted.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(ordinary, nullptr) << "the ordinary search finds the planted file";
  FreeLibrary(ordinary);
  EXPECT_FALSE(sys::loadSystemLibrary("ovplanted.dll"));
  EXPECT_TRUE(sys::loadSystemLibrary("user32.dll"));
}

// A procedure typed once: found, it is the system's; missing, get() is null
// and a call fails as a Win32 call does.
TEST(SystemLibrary, ProceduresAreTypedOnceAndFailLikeWin32) {
  static constinit sys::proc<decltype(::GetSystemMetrics)> metrics{sys::user32, "GetSystemMetrics"};
  ASSERT_NE(metrics.get(), nullptr);
  EXPECT_EQ(metrics(SM_CXICON), GetSystemMetrics(SM_CXICON));

  static constinit sys::library absentLibrary{"ov-no-such-library.dll"};
  static constinit sys::proc<decltype(::GetSystemMetrics)> fromNowhere{absentLibrary, "GetSystemMetrics"};
  static constinit sys::proc<decltype(::GetSystemMetrics)> misnamed{sys::user32, "GetSystemMetricsNoSuchName"};
  for (auto* missing : {&fromNowhere, &misnamed}) {
    EXPECT_EQ(missing->get(), nullptr);
    SetLastError(0);
    EXPECT_EQ((*missing)(SM_CXICON), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
}

TEST(FindOnPath, FindsTheToolInASystemFolder) {
  const std::string found = sys::findOnPath("reg.exe");
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(sys::widen(found)));
  EXPECT_TRUE(std::filesystem::path(sys::widen(found)).is_absolute());
}

TEST(FindOnPath, NeverLooksInTheCurrentFolder) {
  TempDir here("here"), elsewhere("elsewhere");
  std::ofstream(here.path() / "reg.exe") << "not a program";
  Surroundings restore;
  std::filesystem::current_path(here.path());
  const std::wstring path = L".;;" + elsewhere.path().wstring() + L";\"" + elsewhere.path().wstring() + L"\"";
  SetEnvironmentVariableW(L"PATH", path.c_str());
  EXPECT_EQ(sys::findOnPath("reg.exe"), "");

  // The same file is found once its folder is on PATH, also in quotes.
  const std::wstring quoted = L"\"" + here.path().wstring() + L"\"";
  SetEnvironmentVariableW(L"PATH", quoted.c_str());
  EXPECT_EQ(std::filesystem::path(sys::widen(sys::findOnPath("reg.exe"))), here.path() / "reg.exe");
}

TEST(Spawn, ReportsTheExitCodeAndAStartFailure) {
  const std::string tool = sys::findOnPath("reg.exe");
  ASSERT_FALSE(tool.empty());
  // A query of a key that does not exist ends with status 1.
  auto child = sys::spawn(tool, {"query", "HKCU\\Software\\OstrelVaneTests\\no such key"}, sys::quiet());
  ASSERT_TRUE(child.ok()) << child.error().text;
  auto status = child->wait();
  ASSERT_TRUE(status.ok()) << status.error().text;
  EXPECT_EQ(*status, 1u);

  TempDir dir;
  auto missing = sys::spawn((dir.path() / "missing.exe").string(), {}, sys::quiet());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().text.find("missing.exe"), std::string::npos) << missing.error().text;

  // A wait that fails is an error, not an exit status.
  auto lost = sys::child(sys::uniqueHandle()).wait();
  ASSERT_FALSE(lost.ok());
  EXPECT_TRUE(lost.error().text.starts_with("wait: ")) << lost.error().text;
}

// The registry tool's road gives a console program no console window, even
// when this process has one that a child would otherwise share; so does the
// launcher's road, which detaches it from our console in a process group of
// its own. The same probe started with a console of its own shows that it can
// tell.
TEST(Spawn, TheQuietAndDetachedRoadsGiveNoConsoleWindow) {
  const std::string probe = sys::narrow(ov::test::hostPath(OV_CONSOLE_PROBE).wstring());
  // A console with a window of its own for this process (under Wine it
  // starts with a windowless one), keeping its standard handles.
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
         err = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  SetStdHandle(STD_INPUT_HANDLE, in);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  ASSERT_NE(GetConsoleWindow(), nullptr);
  struct Release {
    ~Release() { FreeConsole(); }
  } release;
  auto quiet = sys::spawn(probe, {}, sys::quiet());
  ASSERT_TRUE(quiet.ok()) << quiet.error().text;
  auto quietStatus = quiet->wait();
  ASSERT_TRUE(quietStatus.ok());
  EXPECT_EQ(*quietStatus, 10u) << "10: no console window, 11: a console window";

  EXPECT_EQ(sys::detached().creationFlags, 0x208u) << "CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS";
  auto detached = sys::spawn(probe, {}, sys::detached());
  ASSERT_TRUE(detached.ok()) << detached.error().text;
  auto detachedStatus = detached->wait();
  ASSERT_TRUE(detachedStatus.ok());
  EXPECT_EQ(*detachedStatus, 10u);

  auto own = sys::spawn(probe, {}, {CREATE_NEW_CONSOLE, false});
  ASSERT_TRUE(own.ok()) << own.error().text;
  auto ownStatus = own->wait();
  ASSERT_TRUE(ownStatus.ok());
  EXPECT_EQ(*ownStatus, 11u);
}

}  // namespace
