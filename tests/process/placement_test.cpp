// The main window's placement across runs of the real executable.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "running_app.h"
#include "temp_dir.h"

namespace {

using namespace ov::test;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// Waits for the file to hold bytes other than `than`.
std::string waitForFileChange(const std::filesystem::path& file, const std::string& than) {
  for (auto until = clock_type::now() + 30s; clock_type::now() < until;
       std::this_thread::sleep_for(5ms)) {
    if (file.empty() || !std::filesystem::exists(file)) continue;
    std::string now = readFile(file);
    if (now != than) return now;
  }
  return than;
}

TEST(Placement, SavedAfterTheLastChangeAndOnQuitThenReopenedThereNextStart) {
  StartedApp run;
  ASSERT_TRUE(run.ready());
  Standin& core = *run.core;
  const std::string id = std::to_string(run.window);

  ASSERT_TRUE(core.raise("window-move", {id, "100", "50"}).ok);
  ASSERT_TRUE(core.raise("window-resize", {id, "100", "50", "1000", "700"}).ok);
  // Taken before the last change, so the time measured is never short.
  const auto last = clock_type::now();
  ASSERT_TRUE(core.raise("window-move", {id, "120", "60"}).ok);
  std::filesystem::path file;
  for (auto until = clock_type::now() + 30s; file.empty() && clock_type::now() < until;
       std::this_thread::sleep_for(5ms)) {
    file = run.userFile("window-state.json");
  }
  ASSERT_FALSE(file.empty()) << "no placement saved";
  EXPECT_GE(clock_type::now() - last, 500ms) << "saved before 500 ms had passed since the last change";
  const std::string first = waitForFileChange(file, "");
  EXPECT_EQ(first, R"({"X":120,"Y":60,"Width":1000,"Height":700,"Maximized":false})");
  EXPECT_EQ(core.calls("getWindowFrame").size(), 1u) << "saved more than once";

  // Maximised without a move: only quit saves it, with the normal frame.
  ASSERT_TRUE(core.setWindow(run.window, {"maximized=1"}).ok);
  ASSERT_TRUE(core.raise("quit", {}, "thread").ok);
  ProcessResult ended = run.app.wait(60s);
  EXPECT_EQ(ended.exitCode, 0u) << ended.err;
  const std::string saved = readFile(file);
  EXPECT_EQ(saved, R"({"X":120,"Y":60,"Width":1000,"Height":700,"Maximized":true})");

  // The next start, with the same user folders, opens it there, maximised; a
  // frame on no display is not used.
  const std::string relative = std::filesystem::relative(file, run.app.bundle().root()).generic_string();
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> frame;
    const char* unpositioned;
    bool maximised;
  };
  for (const Case& c : {Case{"where it was", saved, {"120", "60", "1000", "700"}, "0", true},
                        Case{"on no display", R"({"X":-5000,"Y":60,"Width":1000,"Height":700,"Maximized":false})",
                             {"-5000", "60", "1000", "700"}, "1", false}}) {
    SCOPED_TRACE(c.name);
    AppOptions options;
    options.bundle.files[relative] = c.file;
    StartedApp next(options);
    ASSERT_TRUE(next.ready());
    auto created = next.core->calls("createWindow");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(created[0].args.begin(), created[0].args.begin() + 4), c.frame);
    EXPECT_EQ(created[0].args.at(10), c.unpositioned);
    EXPECT_EQ(next.core->window(next.window).flag("maximized"), c.maximised);
    ASSERT_TRUE(next.core->raise("quit", {}, "thread").ok);
    EXPECT_EQ(next.app.wait(60s).exitCode, 0u);
  }
}

}  // namespace
