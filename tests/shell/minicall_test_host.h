// A stand-in for the shell behind the mini call state: it keeps a journal of
// every effect, one line each, so a test compares what the shell was asked
// to do with what it expects.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "minicall.h"
#include "timer.h"

namespace ov::test {

struct fakeWindow {
  int n;
};
using fakeWin = std::shared_ptr<fakeWindow>;

inline std::string nameOf(const fakeWin& w) { return w ? "#" + std::to_string(w->n) : "#none"; }

// The payload as the page would get it: compact, or "!" with the writer's
// error when it cannot be written.
inline std::string compact(const json::Value& v) {
  json::Encoded out = json::encode(v);
  return out ? out.text : "!" + out.error->text;
}

class fakeHost : public miniHost<fakeWin> {
 public:
  std::atomic<bool> inFront = true;
  bool failOpen = false;
  std::function<void()> duringOpen;     // runs inside openMini, before it returns
  std::function<void()> duringInFront;  // runs inside mainInFront, once
  std::function<void()> duringShow;     // runs inside showMiniWindow, before it notes the show
  std::function<void()> duringHide;     // runs inside hideMiniWindow, before it notes the hide

  int opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }

  std::vector<std::string> take() {
    std::lock_guard lock(mu_);
    return std::exchange(log_, {});
  }

  bool mainInFront() override {
    if (duringInFront) std::exchange(duringInFront, nullptr)();
    return inFront;
  }
  Result<fakeWin> openMini() override {
    if (duringOpen) std::exchange(duringOpen, nullptr)();
    if (failOpen) {
      note("open failed");
      return Error("cannot create the window");
    }
    fakeWin w;
    {
      std::lock_guard lock(mu_);
      w = std::make_shared<fakeWindow>(fakeWindow{++opened_});
    }
    note("open " + nameOf(w));
    return w;
  }
  void showMiniWindow(const fakeWin& w) override {
    if (duringShow) std::exchange(duringShow, nullptr)();
    note("show " + nameOf(w));
  }
  void hideMiniWindow(const fakeWin& w) override {
    if (duringHide) std::exchange(duringHide, nullptr)();
    note("hide " + nameOf(w));
  }
  void closeMiniWindow(const fakeWin& w) override { note("close " + nameOf(w)); }
  void emitMain(std::string_view event, json::Value payload) override {
    note("main " + std::string(event) + " " + compact(payload));
  }
  void sendRaw(const fakeWin& w, std::string_view event, const json::Raw& payload) override {
    note(nameOf(w) + " " + std::string(event) + " " + compact(json::Value(payload)));
  }
  void sendRawMain(std::string_view event, const json::Raw& payload) override {
    note("main " + std::string(event) + " " + compact(json::Value(payload)));
  }
  void showMain() override { note("showMain"); }
  void saveMiniPlacement(std::uint32_t window) override { note("save " + std::to_string(window)); }

 private:
  void note(std::string line) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(line));
  }
  std::mutex mu_;
  std::vector<std::string> log_;
  int opened_ = 0;
};

}  // namespace ov::test
