// The single-instance endpoint in process: the hand-off exchange over both
// transports (AF_UNIX where the system has it, loopback TCP everywhere), peers
// that do not fit, the socket file's life, many launches at once, the socket
// file's name, and the arguments a process collects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "build_config.h"
#include "instance.h"
#include "instance_digest.h"
#include "host_paths.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using ov::instance;
using ov::launchArgs;
using ov::test::readFile;
using ov::test::TempDir;
using ov::test::writeFile;
using Clock = std::chrono::steady_clock;

// The launches a handler was given, in arrival order.
class Received {
 public:
  ov::launchHandler handler() {
    return [s = s_](const launchArgs& args) {
      std::lock_guard lock(s->mu);
      s->got.push_back(args);
      s->cv.notify_all();
    };
  }
  // Waits until `n` launches have arrived (or 30 s have passed).
  std::vector<launchArgs> await(std::size_t n) {
    std::unique_lock lock(s_->mu);
    s_->cv.wait_for(lock, 30s, [&] { return s_->got.size() >= n; });
    return s_->got;
  }
  std::vector<launchArgs> now() {
    std::lock_guard lock(s_->mu);
    return s_->got;
  }

 private:
  // Owned by the handler too: it runs on a task of the process's pool, which
  // may still be returning from the signal when the test has ended.
  struct state {
    std::mutex mu;  // guards got
    std::condition_variable cv;
    std::vector<launchArgs> got;
  };
  std::shared_ptr<state> s_ = std::make_shared<state>();
};

const ov::streamTransport& transportNamed(const std::string& name) {
  return name == "unix" ? ov::unixStreams() : ov::loopbackStreams();
}

class Exchange : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    if (GetParam() == "unix" && !ov::unixStreamsAvailable(&why))
      GTEST_SKIP() << "no AF_UNIX stream sockets on this system (" << why << ")";
  }
  const ov::streamTransport& streams() { return transportNamed(GetParam()); }
  // A short exchange deadline, so that a silent peer is dropped soon.
  instance endpoint(std::chrono::milliseconds exchange = 3000ms) {
    return instance(path_, streams(), ov::handOffLimits{1000ms, exchange});
  }

  // Sends the bytes as a raw peer and returns everything the running
  // instance wrote before it closed the connection; "<open>" when it had not
  // closed it 10 s later. A write that fails because the instance closed
  // first is no failure of the peer's.
  std::string rawPeer(std::string_view bytes) {
    auto conn = streams().connect(path_, 1000ms);
    if (!conn) return "<no connection: " + conn.error().text + ">";
    (*conn)->setDeadline(Clock::now() + 10s);
    if (!bytes.empty()) (void)(*conn)->write(bytes);
    std::string answer;
    char buffer[64];
    for (;;) {
      auto got = (*conn)->read(buffer, sizeof buffer);
      if (!got) return got.error().text.find("timeout") != std::string::npos ? "<open>" : answer;
      if (*got == 0) return answer;
      answer.append(buffer, *got);
    }
  }

  TempDir dir_{"ov-instance"};
  std::string path_ = (dir_.path() / "endpoint.sock").string();
};

INSTANTIATE_TEST_SUITE_P(Transports, Exchange, ::testing::Values("loopback", "unix"),
                         [](const auto& info) { return info.param; });

TEST_P(Exchange, HandOffReachesTheHandlerOnce) {
  instance running = endpoint();
  Received received;
  ASSERT_TRUE(running.listen(received.handler()));

  const std::vector<launchArgs> launches = {
      {},
      {"ostrel-vane://docs/abc?x=1"},
      {"--autostart", "Zo\xC3\xAB <&> \xE2\x80\xA8", ""},
  };
  for (const auto& args : launches) {
    instance newcomer = endpoint();
    EXPECT_TRUE(newcomer.handOff(args));
  }
  // Each connection's handler runs on a task of its own, after the
  // acknowledgement: handlers of launches sent one after another may run in
  // any order.
  EXPECT_THAT(received.await(launches.size()), ::testing::UnorderedElementsAreArray(launches));
}

TEST_P(Exchange, AcknowledgementComesBeforeTheHandlerRuns) {
  // The handler holds its connection until the newcomer has ended; the
  // newcomer ends only on the byte.
  instance running = endpoint();
  // Owned by the handler too, which runs on a task of the process's pool.
  struct steps {
    std::mutex mu;  // guards both flags
    std::condition_variable cv;
    bool newcomerDone = false, handled = false;
  };
  auto s = std::make_shared<steps>();
  ASSERT_TRUE(running.listen([s](const launchArgs&) {
    std::unique_lock lock(s->mu);
    s->cv.wait_for(lock, 30s, [&] { return s->newcomerDone; });
    s->handled = true;
    s->cv.notify_all();
  }));
  instance newcomer = endpoint();
  EXPECT_TRUE(newcomer.handOff({"a"}));
  std::unique_lock lock(s->mu);
  s->newcomerDone = true;
  s->cv.notify_all();
  EXPECT_TRUE(s->cv.wait_for(lock, 30s, [&] { return s->handled; }));
}

TEST_P(Exchange, RunningInstanceReadsOneValueAndMatchesTheKeyWithoutCase) {
  instance running = endpoint();
  Received received;
  ASSERT_TRUE(running.listen(received.handler()));

  struct Case {
    std::string sent;
    launchArgs handed;
  };
  const Case cases[] = {
      {"{\"args\":[\"a\",\"b\"]}\n", {"a", "b"}},
      {"{\"ARGS\":[\"a\"]}\n", {"a"}},
      {"{\"args\":null}\n", {}},
      {"null\n", {}},
      {"{\"other\":1,\"args\":[\"a\",null]}", {"a", ""}},
      {"{\"args\":[\"a\"]} anything after the value", {"a"}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(rawPeer(cases[i].sent), "k") << cases[i].sent;
    ASSERT_EQ(received.await(i + 1).size(), i + 1) << cases[i].sent;
    EXPECT_EQ(received.now()[i], cases[i].handed) << cases[i].sent;
  }
}

TEST_P(Exchange, PeersThatDoNotFitGetNothingAndTheListenerGoesOn) {
  instance running = endpoint(1000ms);
  Received received;
  ASSERT_TRUE(running.listen(received.handler()));

  const std::string unfinished = "{\"args\":[\"" + std::string(1 << 20, 'a');
  const std::string peers[] = {
      "",                          // sends nothing: dropped at the deadline
      unfinished,                  // 1 MB, no line feed, value never complete
      std::string(1 << 20, 'a'),   // 1 MB that is no JSON
      "[\"a\"]\n",                 // not an object
      "{\"args\":\"a\"}\n",        // args a string
      "{\"args\":[1]}\n",          // an element that is no string
      "{\"args\":[\"a\"]",         // closed before the value ends
  };
  for (const auto& peer : peers) EXPECT_EQ(rawPeer(peer), "") << peer.substr(0, 40);

  // A peer that closes at once.
  ASSERT_TRUE(streams().connect(path_, 1000ms));

  instance newcomer = endpoint();
  EXPECT_TRUE(newcomer.handOff({"after"}));
  EXPECT_EQ(received.await(1), std::vector<launchArgs>{{"after"}});
}

TEST_P(Exchange, NewcomerWritesOneLineAndTakesAnyByteAsTheAcknowledgement) {
  struct Case {
    launchArgs args;
    std::string line;
    std::string answer;
    bool accepted;
  };
  const Case cases[] = {
      {{}, "{\"args\":null}\n", "k", true},
      {{"a", "<b>"}, "{\"args\":[\"a\",\"\\u003cb\\u003e\"]}\n", "x", true},
      {{"a"}, "{\"args\":[\"a\"]}\n", "", false},
  };
  for (const auto& c : cases) {
    auto ln = streams().listen(path_);
    ASSERT_TRUE(ln) << ln.error().text;
    std::string line;
    std::thread peer([&] {
      auto conn = (*ln)->accept();
      if (!conn) return;
      (*conn)->setDeadline(Clock::now() + 10s);
      char ch;
      while (true) {
        auto got = (*conn)->read(&ch, 1);
        if (!got || *got == 0) break;
        line += ch;
        if (ch == '\n') break;
      }
      if (!c.answer.empty()) (void)(*conn)->write(c.answer);
    });
    instance newcomer = endpoint();
    EXPECT_EQ(newcomer.handOff(c.args), c.accepted);
    peer.join();
    EXPECT_EQ(line, c.line);
    std::filesystem::remove(path_);
  }
}

TEST_P(Exchange, NewcomerGivesUpWhenTheRunningInstanceIsSilent) {
  // A listener that accepts and never answers.
  auto ln = streams().listen(path_);
  ASSERT_TRUE(ln);
  instance newcomer(path_, streams(), ov::handOffLimits{1000ms, 200ms});
  EXPECT_FALSE(newcomer.handOff({"a"}));
  (*ln)->close();
}

TEST_P(Exchange, StaleSocketFileIsReplacedAndRemovedOnClose) {
  writeFile(path_, "stale");
  instance newcomer = endpoint();
  EXPECT_FALSE(newcomer.handOff({"a"}));

  Received received;
  ASSERT_TRUE(newcomer.listen(received.handler()));
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_TRUE(endpoint().handOff({"b"}));
  EXPECT_EQ(received.await(1), std::vector<launchArgs>{{"b"}});

  newcomer.close();
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(endpoint().handOff({"c"}));
  EXPECT_EQ(received.now().size(), 1u);
}

TEST_P(Exchange, ClosingAnEndpointThatNeverListenedLeavesTheFileAlone) {
  instance running = endpoint();
  ASSERT_TRUE(running.listen([](const launchArgs&) {}));
  {
    instance other = endpoint();
    other.close();
  }
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_TRUE(endpoint().handOff({}));
}

TEST_P(Exchange, ListenFailsWhenThePathCannotBeBound) {
  instance nowhere((dir_.path() / "missing-folder" / "endpoint.sock").string(), streams());
  EXPECT_FALSE(nowhere.listen([](const launchArgs&) {}));
}

// Many launches at once: every one acknowledged and handed over exactly once.
TEST(InstanceLoad, ThousandHandOffsFromFiftyClients) {
  TempDir dir("ov-instance-load");
  const std::string path = (dir.path() / "endpoint.sock").string();
  // What is tested is that none is lost or doubled, not how fast they go:
  // the limits are wide so that a loaded machine does not fail it.
  const ov::handOffLimits wide{30s, 30s};
  instance running(path, ov::loopbackStreams(), wide);
  Received received;
  ASSERT_TRUE(running.listen(received.handler()));

  constexpr int kClients = 50, kEach = 20;
  std::atomic<int> acknowledged{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kEach; ++i) {
        instance newcomer(path, ov::loopbackStreams(), wide);
        if (newcomer.handOff({"client " + std::to_string(c), std::to_string(i)})) ++acknowledged;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(acknowledged.load(), kClients * kEach);

  std::vector<launchArgs> got = received.await(kClients * kEach);
  std::vector<launchArgs> expected;
  for (int c = 0; c < kClients; ++c)
    for (int i = 0; i < kEach; ++i) expected.push_back({"client " + std::to_string(c), std::to_string(i)});
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

// With the limits a shipped build uses, not a test's shortened ones: a
// newcomer facing an instance that accepts and never answers gives up at the
// 3 s exchange deadline and starts on its own. Connecting has 1 s, which a
// refused or an accepted connection never waits out.
TEST(InstanceLimits, NewcomerGivesUpOnASilentInstanceAtTheShippedDeadline) {
  EXPECT_EQ(ov::handOffLimits{}.connect, 1000ms);

  TempDir dir("ov-instance-silent");
  const std::string path = (dir.path() / "endpoint.sock").string();
  auto ln = ov::loopbackStreams().listen(path);
  ASSERT_TRUE(ln) << ln.error().text;
  std::unique_ptr<ov::localStream> held;
  std::thread silent([&] {
    if (auto conn = (*ln)->accept()) held = std::move(*conn);
  });

  instance newcomer(path, ov::loopbackStreams());
  const auto began = Clock::now();
  EXPECT_FALSE(newcomer.handOff({"a"}));
  const auto took = Clock::now() - began;
  (*ln)->close();
  silent.join();
  EXPECT_NE(held, nullptr) << "the connection was accepted";
  // A deadline never passes early; a loaded machine only makes it later.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 30s);
}

std::string hex(const std::array<std::uint8_t, 32>& digest) {
  std::string out;
  for (auto b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

TEST(InstancePath, Sha256KnownDigests) {
  EXPECT_EQ(hex(ov::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(ov::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(ov::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(ov::sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(InstancePath, NameOfIdentityAndUserUntil100Bytes) {
  const std::string temp = "C:\\users\\u\\Temp";
  const std::string sid = "S-1-5-21-1-2-3-1000";
  // Pad the identifier so that the whole path is exactly 100 bytes, then 101.
  std::string base = temp + "\\" + "." + "stable" + "." + sid + ".sock";
  std::string id100(100 - base.size(), 'i');
  std::string path100 = ov::socketPath(temp, id100, "stable", sid);
  EXPECT_EQ(path100, temp + "\\" + id100 + ".stable." + sid + ".sock");
  EXPECT_EQ(path100.size(), 100u);

  std::string id101 = id100 + "i";
  std::string long101 = temp + "\\" + id101 + ".stable." + sid + ".sock";
  ASSERT_EQ(long101.size(), 101u);
  EXPECT_EQ(ov::socketPath(temp, id101, "stable", sid),
            temp + "\\ov-" + hex(ov::sha256(long101)).substr(0, 16) + ".sock");
}

TEST(InstancePath, InstanceForUsesTheTemporaryFolderAndTheUsersSid) {
  instance endpoint = ov::instanceFor({"com.example.app", "App", "dev"});
  std::string temp = std::filesystem::temp_directory_path().string();
  while (!temp.empty() && temp.back() == '\\') temp.pop_back();
  EXPECT_THAT(endpoint.path(), ::testing::StartsWith(temp + "\\com.example.app.dev.S-1-"));
  EXPECT_THAT(endpoint.path(), ::testing::EndsWith(".sock"));
}

TEST(StartArgs, CarriedArgumentsParseAsAWholeArrayOfStrings) {
  struct Case {
    std::string json;
    std::optional<launchArgs> args;
  };
  const Case cases[] = {
      {R"(["a","b"])", launchArgs{"a", "b"}},
      {"null", launchArgs{}},
      {R"([])", launchArgs{}},
      {R"(["a",null])", launchArgs{"a", ""}},
      {" [\"a\"] \n", launchArgs{"a"}},
      {R"([1])", std::nullopt},
      {R"(["a"] x)", std::nullopt},
      {R"(["a"])" R"(["b"])", std::nullopt},
      {R"({"args":["a"]})", std::nullopt},
      {R"("a")", std::nullopt},
      {R"(["a")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::carriedArgs(c.json), c.args) << c.json;
}

// OV_DESKTOP_ARGS as the process sees it: null when unset, its value otherwise.
std::optional<std::wstring> carriedVariable() {
  wchar_t buffer[256];
  SetLastError(0);
  DWORD n = GetEnvironmentVariableW(L"OV_DESKTOP_ARGS", buffer, 256);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::wstring(buffer, n);
}

TEST(StartArgs, CarriedArgumentsFollowTheCommandLineAndTheVariableGoes) {
  struct Case {
    const wchar_t* value;
    launchArgs args;
    std::optional<std::wstring> left;
  };
  const Case cases[] = {
      {L"[\"a\",\"b\"]", {"x", "a", "b"}, std::nullopt},
      {L"[1]", {"x"}, std::nullopt},
      {L"not json", {"x"}, std::nullopt},
      {L"", {"x"}, std::wstring()},
      {nullptr, {"x"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"OV_DESKTOP_ARGS", c.value);
    EXPECT_EQ(ov::startArgs({"x"}), c.args);
    EXPECT_EQ(carriedVariable(), c.left);
  }
  SetEnvironmentVariableW(L"OV_DESKTOP_ARGS", nullptr);
}

// Sets or removes an environment variable for one test's scope.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
  ~ScopedEnv() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

TEST(Relaunch, StartsTheLauncherUnlessItStartedUsOrIsMissing) {
  TempDir dir("ov-relaunch");
  electrobun::BundlePaths bundle{dir.path().string(), ""};
  ScopedEnv log(L"OV_STANDIN_LAUNCHER_LOG", (dir.path() / "launcher.log").wstring().c_str());
  // The restart waits for the launcher, so its log is complete on return.
  ScopedEnv wait(L"APPIMAGE", L"Z:\\some.AppImage");

  EXPECT_FALSE(ov::relaunch(bundle, {"a"}));  // no launcher.exe

  std::filesystem::copy_file(ov::test::builtBundleDir() / "bin" / "launcher.exe", dir.path() / "launcher.exe");
  {
    ScopedEnv started(L"ELECTROBUN_LAUNCHER_PID", L"42");
    EXPECT_FALSE(ov::relaunch(bundle, {"a"}));
  }
  EXPECT_EQ(readFile(dir.path() / "launcher.log"), "");

  EXPECT_TRUE(ov::relaunch(bundle, {"a", "<b>"}));
  EXPECT_TRUE(ov::relaunch(bundle, {}));
  std::string launched = readFile(dir.path() / "launcher.log");
  EXPECT_THAT(launched, ::testing::HasSubstr(R"(desktop_args="[\"a\",\"\\u003cb\\u003e\"]")"));
  EXPECT_THAT(launched, ::testing::HasSubstr("desktop_args=\"null\""));
  // The variable was ours only for the launcher's start.
  EXPECT_EQ(carriedVariable(), std::nullopt);
}

}  // namespace
