// The stand-in driven from another process: a probe program loads it, and
// the test raises events through the control channel; and the stand-in
// launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "child_process.h"
#include "control_server.h"
#include "host_paths.h"
#include "standin_client.h"
#include "temp_dir.h"

using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// Starts the probe program with the control endpoint and a journal path in its environment. It
// passes the core library path and where the loop runs, main or thread. core stays null if the
// process did not start or did not connect within 30 s.
struct Probe {
    TempDir dir{"ov-probe"};
    ControlServer server;
    std::unique_ptr<ChildProcess> process;
    std::unique_ptr<Standin> core;

    explicit Probe(const char* loopOn) {
        Environment env = Environment::inherited();
        env.set("OV_STANDIN_CONTROL", server.endpoint());
        env.set("OV_STANDIN_JOURNAL", narrow((dir.path() / "journal.txt").wstring()));
        process = std::make_unique<ChildProcess>(
            hostPath(OV_TEST_PROBE_EXE), std::vector<std::string>{narrow((builtCoreDir() / "ElectrobunCore.dll").wstring()), loopOn},
            env);
        // accept is given the child's pid so that it takes this process's connection.
        if (process->started()) core = server.accept(process->pid(), 30s);
    }
};

// The probe writes its standard output in text mode: its lines end in CR LF.
std::string lineStarting(const std::string& out, const std::string& start) {
    // Returns a placeholder text when nothing matches, so a failed EXPECT_EQ shows what was looked
    // for.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // getline splits on LF only, so the trailing CR is dropped before comparing.
        if (line.ends_with('\r')) line.pop_back();
        // rfind from position 0 matches only at the start, which makes this a prefix test.
        if (line.rfind(start, 0) == 0) return line;
    }
    return "(no line starting " + start + ")";
}

}  // namespace

TEST(Channel, RaisesEventsOnTheLoopOfAnotherProcessAndStopsIt) {
    Probe probe("main");
    ASSERT_NE(probe.core, nullptr);
    Standin& core = *probe.core;
    ASSERT_TRUE(core.waitForLoop());
    LoopInfo loop = core.loop();
    ASSERT_TRUE(loop.running);
    EXPECT_TRUE(loop.firstThread);
    // Ids of the first window, web view and tray the probe created. thread holds the loop's thread
    // id as it appears in the probe's output lines.
    const std::string W = std::to_string(core.windows().at(0)), V = std::to_string(core.webviews().at(0));
    const std::string T = std::to_string(core.trays().at(0)), thread = " thread=" + std::to_string(loop.thread);

    EXPECT_TRUE(core.raise("window-move", {W, "3", "4"}).ok);
    // The probe's navigation callback answers 1 for the allowed address and 0 for the denied one,
    // and that answer comes back as the reply's only field.
    EXPECT_EQ(core.raise("navigation", {V, quote("https://allow.test/")}).fields, std::vector<std::string>{"1"});
    EXPECT_EQ(core.raise("navigation", {V, quote("https://deny.test/")}).fields, std::vector<std::string>{"0"});
    // The "thread" mode raises the tray event on a new thread rather than the loop's.
    EXPECT_TRUE(core.raise("tray", {T, quote("tray:open")}, "thread").ok);
    // The probe's quit callback stops the loop, so the process then exits by itself.
    EXPECT_TRUE(core.raise("quit").ok);

    ProcessResult result = probe.process->wait(30s);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(lineStarting(result.out, "window-move"), "window-move" + thread + " " + W + " 3 4");
    EXPECT_EQ(lineStarting(result.out, "navigation"), "navigation" + thread + " " + V + " https://allow.test/");
    EXPECT_EQ(lineStarting(result.out, "quit"), "quit" + thread);
    // "loop 0" is the loop's return status, printed on the loop thread after it ended.
    EXPECT_EQ(lineStarting(result.out, "loop"), "loop 0" + thread);
    std::string trayLine = lineStarting(result.out, "tray");
    EXPECT_TRUE(std::regex_match(trayLine, std::regex("tray thread=\\d+ " + T + " tray:open"))) << trayLine;
    // The tray line carries some thread id, but not the loop's, because the event was raised on a
    // thread of its own.
    EXPECT_EQ(trayLine.find(thread), std::string::npos) << "raised on a thread of its own";

    auto journal = parseJournal(readFile(probe.dir.path() / "journal.txt"));
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front().name, "createWindow");
    EXPECT_EQ(journal.back().name, "stopEventLoop") << "the quit callback stopped the loop";
}

// Run once with the loop on the probe's first thread and once on another thread. firstThread must
// be true only for "main".
TEST(Channel, TellsTheFirstThreadFromAnother) {
    for (const char* loopOn : {"main", "thread"}) {
        Probe probe(loopOn);
        ASSERT_NE(probe.core, nullptr);
        ASSERT_TRUE(probe.core->waitForLoop());
        EXPECT_EQ(probe.core->loop().firstThread, std::string(loopOn) == "main") << loopOn;
        // stop ends the loop from the control channel, so no quit callback is needed.
        EXPECT_TRUE(probe.core->stop().ok);
        ProcessResult result = probe.process->wait(30s);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0u);
    }
}

// The launcher is copied into bin beside the env probe, which is named as the application it
// starts. The test checks that the launcher reports its own pid and passes OV_DESKTOP_ARGS
// through.
TEST(Launcher, StartsTheAppBesideItWithItsPidAndTheArguments) {
    TempDir dir("ov-launcher");
    std::filesystem::create_directories(dir.path() / "bin");
    std::filesystem::copy_file(hostPath(OV_TEST_LAUNCHER_EXE), dir.path() / "bin" / "launcher.exe");
    std::filesystem::copy_file(hostPath(OV_TEST_ENV_PROBE_EXE), dir.path() / "bin" / "ostrel-vane.exe");
    const auto envOut = dir.path() / "env.txt";
    Environment env = Environment::inherited();
    env.set("OV_DESKTOP_ARGS", "[\"a b\",\"ostrel-vane://x\"]");
    env.set("OV_TEST_ENV_OUT", narrow(envOut.wstring()));
    env.set("OV_STANDIN_LAUNCHER_LOG", narrow((dir.path() / "launcher.log").wstring()));
    // Unset so that any ELECTROBUN_LAUNCHER_PID the application sees can only have come from the
    // launcher.
    env.unset("ELECTROBUN_LAUNCHER_PID");
    ChildProcess launcher(dir.path() / "bin" / "launcher.exe", {}, env);
    ProcessResult result = launcher.wait(30s);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.err, "");

    auto log = parseJournal(readFile(dir.path() / "launcher.log"));
    ASSERT_EQ(log.size(), 1u);
    // The log's fields are wrapped in a Reply to use its number and text lookups.
    Reply fields{true, "", log[0].args};
    EXPECT_EQ(fields.number("pid"), launcher.pid());
    EXPECT_EQ(fields.text("desktop_args"), "[\"a b\",\"ostrel-vane://x\"]");
    EXPECT_NE(fields.number("child"), 0);
    EXPECT_EQ(fields.number("error"), 0);

    // The application runs detached: wait for what it wrote.
    for (int i = 0; i < 3000 && !std::filesystem::exists(envOut); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(readFile(envOut), "ELECTROBUN_LAUNCHER_PID=" + std::to_string(launcher.pid()) +
                                    "\nOV_DESKTOP_ARGS=[\"a b\",\"ostrel-vane://x\"]\n");
}

// With no application beside it, the launcher exits with 1 and reports on standard error. Its log
// still records child 0.
TEST(Launcher, ReportsAnAppItCannotStart) {
    TempDir dir("ov-launcher");
    std::filesystem::copy_file(hostPath(OV_TEST_LAUNCHER_EXE), dir.path() / "launcher.exe");
    Environment env = Environment::inherited();
    // Unset so the log falls back to its place beside the launcher.
    env.unset("OV_STANDIN_LAUNCHER_LOG");
    ChildProcess launcher(dir.path() / "launcher.exe", {}, env);
    ProcessResult result = launcher.wait(30s);
    EXPECT_EQ(result.exitCode, 1u);
    EXPECT_NE(result.err.find("launcher: cannot start "), std::string::npos) << result.err;
    auto log = parseJournal(readFile(dir.path() / "launcher.log"));
    ASSERT_EQ(log.size(), 1u) << "without OV_STANDIN_LAUNCHER_LOG the log lies beside the launcher";
    EXPECT_EQ(Reply({true, "", log[0].args}).number("child"), 0);
}
