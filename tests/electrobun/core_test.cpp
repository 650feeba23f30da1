// Loading the core library and the call conventions, against the stand-in
// core library loaded in-process.
#include "electrobun/core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <thread>
#include <vector>

#include "electrobun/loader.h"
#include "standin_control.h"
#include "tokens.h"

namespace electrobun {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Build folders are Linux paths; Wine shows / as drive Z:.
std::string winPath(const fs::path& p) {
  // Windows paths pass through unchanged. A path that starts with a single separator gets the Z:
  // drive, so "/tmp/b" becomes "Z:\tmp\b". A UNC path such as "\\host\x" is left alone because its
  // second character is also a separator.
  std::string s = fs::path(p).make_preferred().string();
  if (!s.empty() && (s[0] == '/' || s[0] == '\\') && (s.size() < 2 || s[1] != '\\')) s = "Z:" + s;
  return s;
}

// A bundle whose bin folder is a folder of the caller's choosing, and whose
// Resources folder is a fresh temporary one.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // Two random numbers keep concurrent or repeated runs apart. Resources sits one level down so
    // that TearDown can remove the whole per-test folder through its parent.
    resources_ = fs::temp_directory_path() /
                 ("ov-core-" + std::to_string(rd()) + "-" + std::to_string(rd())) / "Resources";
    fs::create_directories(resources_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps teardown from throwing when the folder is already gone.
    fs::remove_all(resources_.parent_path(), ec);
  }

  BundlePaths bundleIn(const std::string& exeDir) {
    return BundlePaths{winPath(exeDir), winPath(resources_)};
  }
  void writeBuildJson(const std::string& text) {
    // Binary mode writes the JSON byte for byte, with no line-ending translation.
    std::ofstream(resources_ / "build.json", std::ios::binary) << text;
  }

  // Loads the stand-in from its build folder and clears what loading did.
  Core loadStandin() {
    auto core = loadCoreFrom(bundleIn(OV_STANDIN_CORE_DIR));
    if (!core.ok()) {
      ADD_FAILURE() << core.error().text;
      // ADD_FAILURE records the load error first, since abort ends the whole test process.
      std::abort();  // no Core to return
    }
    // command() looks up the control entry points in this module, so its handle is kept for the
    // calls that follow.
    lib_ = core->lib();
    // Loading itself makes journaled calls (the exit setting and the quit handler); clearing them
    // lets each test see only its own calls.
    command("reset");
    return *core;
  }

  std::string command(const std::string& line) {
    auto run = reinterpret_cast<standin_command_fn>(eb_dlsym(lib_, "standin_command"));
    auto release = reinterpret_cast<standin_free_fn>(eb_dlsym(lib_, "standin_free"));
    char* reply = run(line.c_str());
    // A null reply is read as the empty text.
    std::string text = reply ? reply : "";
    // The reply is handed back to the same module's free function.
    release(reply);
    return text;
  }

  // The journal without the last-error reads, which follow every command.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    const std::string reply = command("journal");
    auto fields = ov::standin::splitFields(reply);
    // Field 0 of the reply is skipped, and each later field is parsed as one token.
    for (size_t i = 1; i < fields.size(); ++i) {
      auto token = ov::standin::parseToken(fields[i]);
      // rfind at position 0 is a prefix test. Entries that start with the last-error function, and
      // fields that do not parse as a token, are dropped.
      if (token && token->text.rfind("electrobun_core_last_error", 0) != 0) {
        out.push_back(token->text);
      }
    }
    return out;
  }

  fs::path resources_;
  void* lib_ = nullptr;  // the stand-in last loaded
};

TEST_F(CoreTest, LoadingAppliesTheBuildSettingAndTheDefaultQuitHandler) {
  // A null JSON text means no build.json at all, and the expected setting is then 1.
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "setExitOnLastWindowClosed\t1"},
      {R"({"runtime":{"exitOnLastWindowClosed":false}})", "setExitOnLastWindowClosed\t0"},
      {R"({"runtime":{"exitOnLastWindowClosed":true}})", "setExitOnLastWindowClosed\t1"},
  };
  for (const auto& [buildJson, want] : cases) {
    // This removes any build.json left by the previous case; a missing file is not an error here.
    fs::remove(resources_ / "build.json");
    if (buildJson) writeBuildJson(buildJson);
    loadStandin();  // the stand-in is now open, so its journal can be reset
    command("reset");
    // calls() reads the journal through lib_ from loadStandin, so this second load's calls must
    // appear in that same module's journal.
    auto core = loadCoreFrom(bundleIn(OV_STANDIN_CORE_DIR));
    ASSERT_TRUE(core.ok()) << core.error().text;
    for (const char* name : kRequiredCoreFunctions) {
      // Each entry in the Core's symbol table must be the address that a direct lookup in its
      // module gives.
      EXPECT_EQ(core->symbol(name), eb_dlsym(core->lib(), name)) << name;
    }
    // Exactly two calls in this order: the build setting first, then the quit handler with a
    // callback ("cb").
    EXPECT_THAT(calls(), ElementsAre(want, "setQuitRequestedHandler\tcb"));
  }
}

TEST_F(CoreTest, MissingLibraryNamesThePathAndTheSystemText) {
  // The bin folder exists but holds no library, so opening it fails with module-not-found.
  const fs::path empty = resources_.parent_path() / "bin";
  fs::create_directories(empty);
  auto core = loadCoreFrom(bundleIn(winPath(empty)));
  ASSERT_FALSE(core.ok());
  const std::string path = winPath(empty / "ElectrobunCore.dll");
  const std::string prefix = "failed to open " + path + ": ";
  // The error text is "failed to open <path>: " followed by the system's message.
  ASSERT_EQ(core.error().text.substr(0, prefix.size()), prefix);

  // The system's text for "module not found", untrimmed.
  char text[512];
  // Language 0 lets the system choose its default. n counts the characters without the terminating
  // null, so the comparison keeps the trailing line break.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_MOD_NOT_FOUND, 0, text, sizeof text, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(core.error().text.substr(prefix.size()), std::string(text, n));
}

TEST_F(CoreTest, MissingFunctionNamesTheFirstInListOrder) {
  // This variant lacks forceExit and wgpuSurfacePresentMainThread.
  auto core = loadCoreFrom(bundleIn(OV_STANDIN_VARIANTS_DIR "/no-force-exit"));
  ASSERT_FALSE(core.ok());
  // The variant lacks two functions; only the one earlier in kRequiredCoreFunctions is named.
  EXPECT_EQ(core.error().text, "missing core symbol forceExit");
}

TEST_F(CoreTest, FailedSettingsFailTheLoad) {
  loadStandin();
  // The control command is tab-separated: the verb, the function to fail, then the quoted
  // last-error text.
  command("fail\tsetExitOnLastWindowClosed\t\"no exit setting\"");
  auto core = loadCoreFrom(bundleIn(OV_STANDIN_CORE_DIR));
  ASSERT_FALSE(core.ok());
  EXPECT_EQ(core.error().text, "no exit setting");
  // Loading stops at the first failed setting: the quit handler is never set.
  EXPECT_THAT(calls(), ElementsAre("setExitOnLastWindowClosed\t1"));

  // Reset drops the earlier scripted failure, so only the quit-handler call fails on this load.
  command("reset");
  command("fail\tsetQuitRequestedHandler\t\"no quit handler\"");
  core = loadCoreFrom(bundleIn(OV_STANDIN_CORE_DIR));
  ASSERT_FALSE(core.ok());
  EXPECT_EQ(core.error().text, "no quit handler");
}

TEST(DlError, ErrorCodeZeroHasAFixedText) {
  // With code 0 there is no system text, so a fixed message is returned instead.
  SetLastError(0);
  EXPECT_STREQ(eb_dlerror(), "unknown dynamic loader error");
}

TEST(DlError, SystemTextIsKeptWithItsLineBreak) {
  char want[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_FILE_NOT_FOUND, 0, want, sizeof want, nullptr);
  ASSERT_GT(n, 0u);
  SetLastError(ERROR_FILE_NOT_FOUND);
  // eb_dlerror reads the thread's last error code and returns the system text unchanged, line
  // break included.
  EXPECT_EQ(std::string(eb_dlerror()), std::string(want, n));
  EXPECT_EQ(std::string(eb_dlerror()).back(), '\n');
}

TEST(PinnedMainThread, IsTheThreadThatStartedTheProcess) {
  EXPECT_TRUE(onPinnedMainThread());
  // EXPECT_FALSE inside the thread still reports to gtest, and join makes sure it has run before
  // the test ends.
  std::thread other([] { EXPECT_FALSE(onPinnedMainThread()); });
  other.join();
}

TEST(CString, RefusesInteriorNulByLabel) {
  auto refused = cString(std::string("a\0b", 3), "window title");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "window title contains an interior null byte");
  // A text that is only a NUL byte is refused too.
  EXPECT_FALSE(cString(std::string(1, '\0'), "x").ok());

  // Non-ASCII UTF-8 bytes are copied through unchanged.
  auto copy = cString("caf\xc3\xa9", "title");
  ASSERT_TRUE(copy.ok());
  EXPECT_STREQ(copy->get(), "caf\xc3\xa9");
  auto empty = cString("", "title");
  ASSERT_TRUE(empty.ok());
  ASSERT_NE(empty->get(), nullptr);  // empty texts go to the core as "", not NULL
  EXPECT_STREQ(empty->get(), "");
}

// Only loading makes a Core: none exists without its symbol table.
static_assert(!std::is_default_constructible_v<Core>);

TEST(CConstString, NullIsEmpty) {
  EXPECT_EQ(cConstString(nullptr), "");
  // The literal is read only up to its first NUL, so "ab\0cd" gives "ab".
  EXPECT_EQ(cConstString("ab\0cd"), "ab");
}

TEST_F(CoreTest, LastErrorRuleLetsACommandSucceedAfterAFailedOne) {
  Core core = loadStandin();
  // The scripted failure hits only the next stopEventLoop call; the following call succeeds and
  // leaves LastError empty.
  command("fail\tstopEventLoop\t\"cannot stop\"");
  auto first = core.StopEventLoop();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().text, "cannot stop");
  EXPECT_TRUE(core.StopEventLoop().ok());
  EXPECT_EQ(core.LastError(), "");

  // The same one-shot rule holds for a call that takes an argument.
  command("fail\tsetExitOnLastWindowClosed\t\"no\"");
  auto failed = core.SetExitOnLastWindowClosed(false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "no");
  EXPECT_TRUE(core.SetExitOnLastWindowClosed(true).ok());
}

TEST_F(CoreTest, RunMainThreadRefusesNulBeforeTheCore) {
  Core core = loadStandin();
  const std::string nul("x\0y", 3);
  struct Case {
    std::string identifier, name, channel;
    const char* label;
  } const cases[] = {
      {nul, nul, nul, "app identifier"},
      {"com.x.y", nul, nul, "app name"},
      {"com.x.y", "X", nul, "app channel"},
  };
  for (const auto& c : cases) {
    auto st = core.RunMainThread(c.identifier, c.name, c.channel);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text, std::string(c.label) + " contains an interior null byte");
  }
  // No refused call reaches the core, not even the last-error read.
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(CoreTest, RunMainThreadReturnsAfterAStopFromAnotherTask) {
  Core core = loadStandin();
  std::thread stopper([&] {
    // This blocks until the journal shows the loop call, so the stop cannot come before the loop
    // has started.
    command("wait\telectrobun_core_run_main_thread\t1\t60000");
    EXPECT_TRUE(core.StopEventLoop().ok());
  });
  auto st = core.RunMainThread("com.x.y", "X", "beta");
  stopper.join();
  EXPECT_TRUE(st.ok()) << st.error().text;
  // The loop call carries its three texts and a trailing 0, and the stop from the other thread
  // follows it.
  EXPECT_THAT(calls(), ElementsAre("electrobun_core_run_main_thread\t\"com.x.y\"\t\"X\"\t\"beta\"\t0",
                                   "stopEventLoop"));
}

TEST_F(CoreTest, QuitRequestStopsTheLoopThroughTheDefaultHandler) {
  Core core = loadStandin();
  // An empty handler installs the default, which the test expects to stop the loop when a quit is
  // requested.
  ASSERT_TRUE(core.SetQuitRequestedHandler({}).ok());
  std::thread requester([&] {
    command("wait\telectrobun_core_run_main_thread\t1\t60000");
    // This raises a quit request from a thread other than the loop's.
    command("raise\tthread\tquit");
  });
  auto st = core.RunMainThread("com.x.y", "X", "beta");
  requester.join();
  EXPECT_TRUE(st.ok()) << st.error().text;
}

TEST_F(CoreTest, FailedLoopIsTheLastErrorTextEvenWhenEmpty) {
  Core core = loadStandin();
  const char* texts[] = {"loop broke", ""};
  for (const char* text : texts) {
    // quote() turns the text into the token form that the fail command expects, including the
    // empty text.
    command("fail\telectrobun_core_run_main_thread\t" + ov::standin::quote(text));
    auto st = core.RunMainThread("com.x.y", "X", "beta");
    ASSERT_FALSE(st.ok());
    // A failed loop is an error even when its text is empty, never a success.
    EXPECT_EQ(st.error().text, text);
  }
}

}  // namespace
}  // namespace electrobun
