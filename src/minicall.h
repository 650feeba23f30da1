#pragma once

// The mini call window's state: whether a call is going on, whether the
// pop-up is shown, dismissed or about to be shown, and the decisions that
// move between those. Everything that touches a window, the core or a page
// goes out through miniHost, which the shell implements; so the decisions can
// be driven here with a fake host and a manual clock.
//
// The window is a handle type of the host's choice (the shell's
// std::shared_ptr<appWindow>): copyable, comparable, and false when absent.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "electrobun/error.h"
#include "json/json.h"
#include "timer.h"

namespace ov {

template <class W>
concept miniWindowHandle = std::default_initializable<W> && std::copyable<W> && std::equality_comparable<W> &&
                           requires(const W& w) { static_cast<bool>(w); };

// A call state is a JSON object or null whose member "active", when present,
// is a boolean or null. active is true only for "active": true.
struct miniStateResult {
  bool active = false;
  bool ok = false;
};
miniStateResult miniState(std::string_view state);

// The page event of a raw payload: {"event": event, "payload": payload}, the
// payload written back as the same JSON value (an empty one as null).
json::Value rawEvent(std::string_view event, const json::Raw& payload);

// What the mini call state needs from the shell. No method is called with
// the state's lock held, so each may call back into the miniCall.
template <miniWindowHandle Window>
class miniHost {
 public:
  virtual ~miniHost() = default;
  // The main window exists, has the focus, is visible and is not minimised.
  virtual bool mainInFront() = 0;
  // Creates, registers and shows a new pop-up.
  virtual Result<Window> openMini() = 0;
  // Shows, hides or closes the pop-up's native window; errors are ignored.
  virtual void showMiniWindow(const Window& w) = 0;
  virtual void hideMiniWindow(const Window& w) = 0;
  virtual void closeMiniWindow(const Window& w) = 0;
  // Page events; dropped when the window is absent or off the app's origin.
  virtual void emitMain(std::string_view event, json::Value payload) = 0;
  virtual void sendRaw(const Window& w, std::string_view event, const json::Raw& payload) = 0;
  virtual void sendRawMain(std::string_view event, const json::Raw& payload) = 0;
  // Brings the main window to the front, or opens it.
  virtual void showMain() = 0;
  // Writes the placement of the pop-up with this window id, as the core
  // reports it now.
  virtual void saveMiniPlacement(std::uint32_t window) = 0;
};

// Held by the shell for the whole run: a timer run that has already started
// is never waited for, so the record must outlive it.
template <miniWindowHandle Window>
class miniCall {
 public:
  static constexpr std::chrono::milliseconds kShowDelay{250};
  static constexpr std::chrono::milliseconds kSaveDelay{500};

  explicit miniCall(miniHost<Window>& host, timerService& timers = systemTimers())
      : host_(host), timer_(timers), save_(timers) {}
  miniCall(const miniCall&) = delete;
  miniCall& operator=(const miniCall&) = delete;

  miniHost<Window>& host() { return host_; }

  // Takes a new call state from a page: "bad call state" when miniState
  // refuses it, and then nothing changes.
  Status setCallMini(const json::Raw& state) {
    const auto [active, ok] = miniState(state.text);
    if (!ok) return Error("bad call state");
    Window win;
    bool shown;
    {
      std::lock_guard lock(mu_);
      active_ = active;
      state_ = state;
      win = win_;
      shown = shown_;
      if (!active) dismissed_ = false;
    }
    if (!active) {
      // A pending show is left to find no call when it fires.
      hideMini();
      return {};
    }
    if (shown && win) host_.sendRaw(win, "ov:mini-state", state);
    if (!host_.mainInFront()) mainLeft();
    return {};
  }

  // The main window may have left the front: (re)start the show delay.
  void mainLeft() { armShow(std::nullopt); }

  // The main window came to the front: cancel the delay, forget the
  // dismissal, hide the pop-up.
  void mainBack() {
    {
      std::lock_guard lock(mu_);
      dismissed_ = false;
      ++backs_;
    }
    timer_.stop();
    hideMini();
  }

  // Shows the pop-up, creating it the first time.
  void showMini() { show(std::nullopt); }

  // Hides a shown pop-up; one not shown causes no call and no event.
  void hideMini() {
    Window win;
    bool was;
    {
      std::lock_guard lock(mu_);
      win = win_;
      was = std::exchange(shown_, false);
    }
    if (win && was) host_.hideMiniWindow(win);
    if (was) host_.emitMain("ov:mini", json::Value::object({{"shown", false}}));
  }

  // The user dismissed the pop-up: hidden, and not shown again until the call
  // ends or the main window comes back to the front.
  void dismiss() {
    {
      std::lock_guard lock(mu_);
      dismissed_ = true;
    }
    hideMini();
  }

  // Closes the pop-up for good (with the main window); no event.
  void closeMini() {
    Window win;
    {
      std::lock_guard lock(mu_);
      win = std::exchange(win_, Window{});
      shown_ = false;
      ++closes_;
    }
    timer_.stop();
    if (win) host_.closeMiniWindow(win);
  }

  // The core reports w closed: when it is the pop-up, forget it (the next
  // show creates a new one) and tell the main page if it was shown.
  void forget(const Window& w) {
    bool was = false;
    {
      std::lock_guard lock(mu_);
      if (w && w == win_) {
        was = shown_;
        win_ = Window{};
        shown_ = false;
      }
    }
    if (was) host_.emitMain("ov:mini", json::Value::object({{"shown", false}}));
  }

  // The pop-up moved or was resized: save its placement once the moves stop.
  void moved(std::uint32_t window) {
    save_.restart(kSaveDelay, [this, window] { host_.saveMiniPlacement(window); });
  }

  bool isMini(const Window& w) {
    std::lock_guard lock(mu_);
    return w && w == win_;
  }
  Window window() {
    std::lock_guard lock(mu_);
    return win_;
  }
  json::Raw state() {
    std::lock_guard lock(mu_);
    return state_;
  }

 private:
  // A show is decided once, by the state under the lock, and nothing done
  // after the lock may contradict what happened meanwhile. Two counts tell
  // what did: backs_ (the main window came back) and closes_ (it closed).

  // Starts the show delay when a show is due. The delay belongs to the main
  // window it was armed for: its run shows nothing once that window has
  // closed. closeMini stops a pending delay, but not a restart that had
  // decided before the close, nor a run already started. decidedAt, when
  // given, is the close count under which the caller decided to arm.
  void armShow(std::optional<std::uint64_t> decidedAt) {
    std::uint64_t closes;
    {
      std::lock_guard lock(mu_);
      if (!active_ || dismissed_ || shown_) return;
      if (decidedAt && *decidedAt != closes_) return;
      closes = closes_;
    }
    // Restarted outside the lock (the timer has locks of its own). A decision
    // that went stale meanwhile costs only a run that does nothing: the run
    // and show test everything again.
    timer_.restart(kShowDelay, [this, closes] {
      if (!host_.mainInFront()) show(closes);
    });
  }

  // armedAt: the close count of the delay that asked for this show, if any.
  void show(std::optional<std::uint64_t> armedAt) {
    Window win;
    std::uint64_t backs;
    std::uint64_t closes;
    {
      std::lock_guard lock(mu_);
      // One show at a time: two overlapping first shows would each create a
      // pop-up, and the one not recorded would stay on top for good. The show
      // that runs decides again when it is undone.
      if (!active_ || dismissed_ || shown_ || showing_) return;
      if (armedAt && *armedAt != closes_) return;
      showing_ = true;
      win = win_;
      backs = backs_;
      closes = closes_;
    }
    const bool created = !win;
    if (win) {
      host_.showMiniWindow(win);
    } else {
      auto opened = host_.openMini();
      if (!opened) {
        std::lock_guard lock(mu_);
        showing_ = false;
        return;  // silently: the next sign that the main window left tries again
      }
      win = std::move(*opened);
    }
    bool keep;
    bool closed;
    json::Raw state;
    {
      std::lock_guard lock(mu_);
      // The main window closed meanwhile: its close found no pop-up to take
      // along, so the one made here must not outlive it.
      closed = closes_ != closes;
      if (!closed) win_ = win;
      // Creating a pop-up takes a while; when the main window came back, the
      // call ended or the pop-up was dismissed meanwhile, their hide found
      // nothing shown, so this show must not stand.
      keep = !closed && active_ && !dismissed_ && backs_ == backs;
      shown_ = keep;
      if (keep) state = state_;
      // An undone show keeps its claim until its pop-up is hidden: a show
      // that fell due meanwhile would be hidden by it while recorded shown.
      if (keep || closed) showing_ = false;
    }
    if (closed) {
      // An existing pop-up was closed by closeMini itself.
      if (created) host_.closeMiniWindow(win);
      return;
    }
    if (!keep) {
      host_.hideMiniWindow(win);
      {
        std::lock_guard lock(mu_);
        showing_ = false;
      }
      // The main window came back and may have left again: that leave's show
      // was dropped while this one ran, so nothing else is pending. Decide
      // again while it is still away, for the main window this show was for:
      // a close since then, an ended call or a dismissal arms nothing.
      if (!host_.mainInFront()) armShow(closes);
      return;
    }
    host_.sendRaw(win, "ov:mini-state", state);
    host_.emitMain("ov:mini", json::Value::object({{"shown", true}}));
  }

  miniHost<Window>& host_;
  std::mutex mu_;  // guards every field below up to the timers
  Window win_{};   // the pop-up, once created; hidden between shows
  bool active_ = false;
  json::Raw state_;  // the last accepted call state, as sent; empty until one
  bool dismissed_ = false;
  bool shown_ = false;
  bool showing_ = false;     // a show is creating or showing the pop-up, or hiding it undone
  std::uint64_t backs_ = 0;   // how often the main window came back
  std::uint64_t closes_ = 0;  // how often the pop-up was closed with the main window
  oneShot timer_;            // the show delay
  oneShot save_;             // the placement save
};

}  // namespace ov
