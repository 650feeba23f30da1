// Times a second launch of the loopback test build end to end (process start
// to exit after the acknowledgement) against a bare executable that makes one
// round trip to the same running instance, alternating, in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app_process.h"
#include "host_paths.h"
#include "json/json.h"

using namespace ov::test;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Wall time runs from just before the child is spawned until it exits or the 30-second wait ends,
// so process start-up is included. ok is only ever cleared: one failed start, one time-out or one
// nonzero status fails the whole run, and the time is still returned.
double runMs(const fs::path& exe, const std::vector<std::string>& args, const Environment& env, bool& ok) {
  auto start = Clock::now();
  ChildProcess child(exe, args, env);
  ProcessResult result = child.wait(std::chrono::seconds(30));
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  ok = ok && result.started && !result.timedOut && result.exitCode == 0;
  return ms;
}

// Sorts a copy and takes the element at size/2, which for an even count is the upper of the two
// middle values (40 values give index 20); rounds is at least 1, so the vector is never empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives 40 rounds; zero, a negative number or an unreadable one (atoi gives
  // 0) gives 1.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;

  AppProcess first;
  Standin* core = first.core();
  if (!core || !core->waitForLoop()) {
    std::fprintf(stderr, "the first instance did not start\n");
    return 1;
  }
  // The last .sock file found in the instance's temporary folder holds the port as text; with
  // none, socket stays empty and the empty-port check below ends the run.
  fs::path socket;
  for (const auto& entry : fs::directory_iterator(first.tempDir()))
    if (entry.path().extension() == ".sock") socket = entry.path();
  const std::string port = readFile(socket);
  if (port.empty()) {
    std::fprintf(stderr, "no socket file\n");
    return 1;
  }

  Environment env = Environment::inherited();
  const std::string temp = fs::path(first.tempDir()).make_preferred().string();
  env.set("TEMP", temp).set("TMP", temp).set("ELECTROBUN_LAUNCHER_PID", "bench");
  const std::vector<std::string> args = {"ostrel-vane://docs/abc?x=1"};
  // The floor sends this same line, a JSON object whose "args" array holds the launch argument.
  const std::string line = json::encode(json::Value::object({{"args", json::Value::array({args[0]})}})).text;
  const fs::path floorExe = hostPath(OV_FLOOR_EXE);

  bool ok = true;
  std::vector<double> launches, floors, foregroundFloors;
  // Three extra rounds are run and dropped. In each round the three executables run one after
  // another, so slow spells fall on all three series alike.
  for (int i = 0; i < rounds + 3; ++i) {
    double launch = runMs(first.bundle().exe(), args, env, ok);
    double floor = runMs(floorExe, {port, line}, env, ok);
    double foregroundFloor = runMs(floorExe, {port, line, "foreground"}, env, ok);
    if (i >= 3) {  // the first rounds warm up
      launches.push_back(launch);
      floors.push_back(floor);
      foregroundFloors.push_back(foregroundFloor);
    }
  }
  core->stop();
  first.wait();
  // ok is checked only after the first instance has been stopped and waited for, so a failed run
  // still shuts it down.
  if (!ok) {
    std::fprintf(stderr, "a run failed\n");
    return 1;
  }
  double l = median(launches), f = median(floors), g = median(foregroundFloors);
  std::printf("second launch: median %.1f ms over %d runs\n", l, rounds);
  std::printf("floor, bare loopback round trip: median %.1f ms; ratio %.2f (goal: at most 1.20)\n", f, l / f);
  std::printf("floor with AllowSetForegroundWindow: median %.1f ms; ratio %.2f\n", g, l / g);
  return 0;
}
