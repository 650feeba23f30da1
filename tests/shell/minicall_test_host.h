// A stand-in for the shell behind the mini call state. It keeps a journal of
// every effect, one line each, so a test compares what the shell was asked to
// do with what it expects; and it keeps the world those effects make: which
// pop-up is on screen or closed, which window is the main one and whether it
// is in front, and what each page was last told, so a test can check that the
// world agrees with the record once everything has settled.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "minicall.h"
#include "strands.h"
#include "timer.h"

namespace ov::test {

// A window as the pages and the screen see it; fields under the host's lock.
struct fakeWindow {
  explicit fakeWindow(int n, bool main = false) : n(n), main(main) {}
  int n;
  bool main;
  bool onScreen = false;
  bool closed = false;
  std::optional<bool> toldShown;         // the last "ov:mini" a main page got
  std::optional<std::string> toldState;  // the last "ov:mini-state" a pop-up got, compact
};
using fakeWin = std::shared_ptr<fakeWindow>;

inline std::string nameOf(const fakeWin& w) {
  if (!w) return "#none";
  if (w->main) return w->n == 1 ? "main" : "main" + std::to_string(w->n);
  return "#" + std::to_string(w->n);
}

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
  // Each runs once, inside its call: duringOpen before the pop-up is made,
  // duringInFront and duringMainWindow after the answer is read, duringShow
  // and duringHide before the window changes, duringEmit and duringSend
  // before the page gets it.
  std::function<void()> duringOpen;
  std::function<void()> duringInFront;
  std::function<void()> duringMainWindow;
  std::function<void(const fakeWin&)> afterOpen;  // inside openMini, once the pop-up is made
  std::function<void()> duringShow;
  std::function<void()> duringHide;
  std::function<void()> duringEmit;
  std::function<void()> duringSend;
  // Every call pauses as it begins and where its hook would run, so that
  // strands (strands.h) of signs interleave there; outside strands a pause is
  // nothing.

  fakeHost() : main_(std::make_shared<fakeWindow>(fakeWindow{1, true})) {}

  int opened() {
    std::lock_guard lock(mu_);
    return opened_;
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mu_);
    return std::exchange(log_, {});
  }
  fakeWin currentMain() {
    std::lock_guard lock(mu_);
    return main_;
  }
  // Every pop-up made; only inside look().
  const std::vector<fakeWin>& popupsLocked() { return popups_; }
  // The main window goes, and with it its focus.
  void dropMain() {
    std::lock_guard lock(mu_);
    main_.reset();
    inFront = false;
  }
  // A new main window, opened in front or away from it.
  fakeWin newMain(bool front = true) {
    std::lock_guard lock(mu_);
    main_ = std::make_shared<fakeWindow>(fakeWindow{++mains_, true});
    inFront = front;
    return main_;
  }
  // The core closes a window on its own.
  void coreCloses(const fakeWin& w) {
    std::lock_guard lock(mu_);
    w->closed = true;
    w->onScreen = false;
  }
  // Reads a window's world fields under the host's lock.
  template <class F>
  auto look(F&& f) {
    std::lock_guard lock(mu_);
    return f();
  }

  bool mainInFront() override {
    pause();
    const bool answer = look([this] { return main_ && inFront; });
    run(duringInFront);
    return answer;
  }
  fakeWin mainWindow() override {
    pause();
    fakeWin answer = currentMain();
    run(duringMainWindow);
    return answer;
  }
  Result<fakeWin> openMini() override {
    run(duringOpen);
    if (failOpen) {
      note("open failed");
      return Error("cannot create the window");
    }
    fakeWin w;
    {
      std::lock_guard lock(mu_);
      w = std::make_shared<fakeWindow>(fakeWindow{++opened_});
      w->onScreen = true;
      popups_.push_back(w);
    }
    note("open " + nameOf(w));
    pause();
    if (afterOpen) std::exchange(afterOpen, nullptr)(w);
    return w;
  }
  void showMiniWindow(const fakeWin& w) override {
    run(duringShow);
    look([&] { w->onScreen = !w->closed; });
    note("show " + nameOf(w));
  }
  void hideMiniWindow(const fakeWin& w) override {
    run(duringHide);
    look([&] { w->onScreen = false; });
    note("hide " + nameOf(w));
  }
  void closeMiniWindow(const fakeWin& w) override {
    pause();
    look([&] {
      w->closed = true;
      w->onScreen = false;
    });
    note("close " + nameOf(w));
  }
  void emit(const fakeWin& w, std::string_view event, json::Value payload) override {
    run(duringEmit);
    if (!w) return;
    const json::Value* shown = payload.find("shown");
    look([&] {
      if (event == "ov:mini" && shown && shown->isBool()) w->toldShown = shown->asBool();
    });
    note(nameOf(w) + " " + std::string(event) + " " + compact(payload));
  }
  void sendRaw(const fakeWin& w, std::string_view event, const json::Raw& payload) override {
    run(duringSend);
    const std::string text = compact(json::Value(payload));
    look([&] {
      if (event == "ov:mini-state") w->toldState = text;
    });
    note(nameOf(w) + " " + std::string(event) + " " + text);
  }
  void sendRawMain(std::string_view event, const json::Raw& payload) override {
    note("main " + std::string(event) + " " + compact(json::Value(payload)));
  }
  void showMain() override { note("showMain"); }
  void saveMiniPlacement(std::uint32_t window) override { note("save " + std::to_string(window)); }

 private:
  static void run(std::function<void()>& hook) {
    pause();
    if (hook) std::exchange(hook, nullptr)();
  }
  static void pause() { strands::pause(); }
  void note(std::string line) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(line));
  }
  std::mutex mu_;  // guards every field below and the world fields of every window
  std::vector<std::string> log_;
  int opened_ = 0;
  int mains_ = 1;
  fakeWin main_;
  std::vector<fakeWin> popups_;
};

}  // namespace ov::test
