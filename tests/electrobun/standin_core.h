// A Core loaded from the stand-in core library, with the stand-in's control
// bound to that same loaded module, for tests of the Core operations.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "electrobun/core.h"
#include "electrobun/loader.h"
#include "standin_client.h"
#include "standin_control.h"
#include "temp_dir.h"

namespace electrobun::test {

// A command as the core should see it: its function, the arguments it gets
// (journal tokens), and how the binding is asked to make it.
struct CommandCase {
  const char* function;
  std::vector<std::string> args;
  std::function<ov::Status(const Core&)> run;
};

class StandinCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BundlePaths bundle{ov::test::builtCoreDir().string(), resources_.path().string()};
    auto loaded = loadCoreFrom(bundle);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    core = *loaded;
    auto run = reinterpret_cast<standin_command_fn>(eb_dlsym(core->lib(), "standin_command"));
    auto release = reinterpret_cast<standin_free_fn>(eb_dlsym(core->lib(), "standin_free"));
    ASSERT_TRUE(run && release);
    standin = std::make_unique<ov::test::Standin>(
        [run, release](const std::string& line) -> std::optional<std::string> {
          char* reply = run(line.c_str());
          if (!reply) return std::nullopt;
          std::string copy(reply);
          release(reply);
          return copy;
        });
    ASSERT_TRUE(standin->reset().ok);
  }

  void TearDown() override {
    if (loop_.joinable()) {
      standin->stop();
      loop_.join();
    }
    // Handlers of a test often capture its locals; none may outlive it in the
    // process-wide slots.
    setStatusItemHandler(nullptr);
    setURLOpenHandler(nullptr);
    setAppReopenHandler(nullptr);
    setQuitRequestedHandler(nullptr);
  }

  // Runs the core's event loop on a thread of its own and waits until it runs.
  void startLoop() {
    loop_ = std::thread([this] { loopResult_ = core->RunMainThread("id", "name", "channel"); });
    while (!standin->loop().running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Waits for the loop to return and gives its result.
  ov::Status joinLoop() {
    loop_.join();
    return loopResult_;
  }

  const BundlePaths bundle() const {
    return BundlePaths{ov::test::builtCoreDir().string(), resources_.path().string()};
  }
  const std::filesystem::path& resources() const { return resources_.path(); }

  // The journal without the last-error reads that follow commands.
  std::vector<ov::test::JournalCall> calls() {
    std::vector<ov::test::JournalCall> out;
    for (auto& c : standin->journal()) {
      if (c.name != "electrobun_core_last_error") out.push_back(std::move(c));
    }
    return out;
  }
  std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const auto& c : calls()) names.push_back(c.name);
    return names;
  }
  // The one call of that name; fails the test when there is not exactly one.
  ov::test::JournalCall onlyCall(const std::string& name) {
    auto found = standin->calls(name);
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? ov::test::JournalCall{} : found.front();
  }

  // Records are never removed from the registry and the stand-in hands out
  // ids from 1 after each reset, so creating calls get ids that no earlier
  // test of this process used.
  std::uint32_t scriptFreshId(const char* creatingCall) {
    static std::atomic<std::uint32_t> next{0x20000};
    const std::uint32_t id = next.fetch_add(1);
    EXPECT_TRUE(standin->setResult(creatingCall, std::to_string(id)).ok);
    return id;
  }

  // Each command reaches its function with its arguments and succeeds; with a
  // last error set for that call it fails with exactly that text; and the
  // call after it succeeds again.
  void expectCommands(const std::vector<CommandCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.function);
      ASSERT_TRUE(standin->reset().ok);
      EXPECT_TRUE(c.run(*core).ok());
      auto journal = calls();
      ASSERT_EQ(journal.size(), 1u);
      EXPECT_EQ(journal[0].name, c.function);
      EXPECT_EQ(journal[0].args, c.args);

      ASSERT_TRUE(standin->failNext(c.function, "it is gone").ok);
      auto failed = c.run(*core);
      ASSERT_FALSE(failed.ok());
      EXPECT_EQ(failed.error().text, "it is gone");
      EXPECT_TRUE(c.run(*core).ok());
    }
  }

  template <class T>
  static ov::Status statusOf(const ov::Result<T>& r) {
    return r.ok() ? ov::Status() : ov::Status(r.error());
  }

  // Each call is refused with "<label> contains an interior null byte" and
  // none reaches the core.
  struct Refusal {
    const char* label;
    std::function<ov::Status(const Core&)> run;
  };
  void expectRefusals(const std::vector<Refusal>& cases) {
    ASSERT_TRUE(standin->clearJournal().ok);
    for (const auto& c : cases) {
      auto st = c.run(*core);
      ASSERT_FALSE(st.ok()) << c.label;
      EXPECT_EQ(st.error().text, std::string(c.label) + " contains an interior null byte");
    }
    EXPECT_TRUE(calls().empty());
  }

  std::optional<Core> core;  // loaded in SetUp
  std::unique_ptr<ov::test::Standin> standin;

 private:
  ov::test::TempDir resources_{"ov-core-ops"};
  std::thread loop_;
  ov::Status loopResult_;
};

}  // namespace electrobun::test
