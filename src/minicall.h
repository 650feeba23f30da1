#pragma once

// The mini call window's state: whether a call is going on, whether the
// pop-up is shown, dismissed or about to be shown, and the decisions that
// move between those. Everything that touches a window, the core or a page
// goes out through miniHost, which the shell implements; so the decisions can
// be driven here with a fake host and a manual clock.
//
// Decisions change the record under its lock and nothing else. What the
// world shows (the pop-up on screen or not, what its page and the main page
// were last told) is brought in line with the record afterwards, by one
// caller at a time, outside the lock: see settle().
//
// The window is a handle type of the host's choice (the shell's
// std::shared_ptr<appWindow>): copyable, comparable, and false when absent.

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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
  // The main window, or absent.
  virtual Window mainWindow() = 0;
  // The main window exists, has the focus, is visible and is not minimised.
  virtual bool mainInFront() = 0;
  // Creates, registers and shows a new pop-up.
  virtual Result<Window> openMini() = 0;
  // Shows, hides or closes the pop-up's native window; errors are ignored.
  virtual void showMiniWindow(const Window& w) = 0;
  virtual void hideMiniWindow(const Window& w) = 0;
  virtual void closeMiniWindow(const Window& w) = 0;
  // Page events; dropped when the window is absent or off the app's origin.
  virtual void emit(const Window& w, std::string_view event, json::Value payload) = 0;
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
  Status setCallMini(const json::Raw& state) { return takeState(state, nullptr); }
  // The same from the page of sender. mainSender: sender was opened as the
  // main window; once that window has closed its page is gone, and a state
  // it sent before is dropped rather than shown with no main window.
  Status setCallMini(const json::Raw& state, const Window& sender, bool mainSender) {
    return takeState(state, mainSender ? &sender : nullptr);
  }

  // The main window may have left the front: (re)start the show delay.
  void mainLeft() { arm(std::nullopt); }

  // The main window came to the front: cancel the delay, forget the
  // dismissal, hide the pop-up.
  void mainBack() {
    std::unique_lock lock(mu_);
    stopDelay();
    dismissed_ = false;
    shown_ = false;
    settle(lock);
  }

  // Shows the pop-up, creating it the first time.
  void showMini() {
    std::unique_lock lock(mu_);
    show(lock);
  }

  // Hides a shown pop-up; one not shown causes no call and no event.
  void hideMini() {
    std::unique_lock lock(mu_);
    shown_ = false;
    settle(lock);
  }

  // The user dismissed the pop-up: hidden, and not shown again until the call
  // ends or the main window comes back to the front.
  void dismiss() {
    std::unique_lock lock(mu_);
    dismissed_ = true;
    shown_ = false;
    settle(lock);
  }

  // Closes the pop-up for good (with the main window); no event.
  void closeMini() {
    std::unique_lock lock(mu_);
    ++closes_;
    if (win_) closing_.push_back(std::exchange(win_, Window{}));
    shown_ = false;
    stopDelay();
    settle(lock);
  }

  // A window has become the main one: its page is told whether the pop-up is
  // shown, as the main page always is (one opened away from the front while
  // the pop-up is up hears of it from no other sign).
  void mainOpened() {
    std::unique_lock lock(mu_);
    settle(lock);
  }

  // The core reports w closed: when it is the pop-up, forget it (the next
  // show creates a new one) and tell the main page if it was on screen.
  void forget(const Window& w) {
    if (!w) return;
    std::unique_lock lock(mu_);
    // Reports come on tasks of their own, in any order: every window reported
    // while a pop-up is being made may be that pop-up.
    if (opening_) forgotten_.push_back(w);
    std::erase(closing_, w);
    if (w == onScreen_) {
      onScreen_ = Window{};
      popupTold_.reset();
      if (w == win_) shown_ = false;
    }
    // A pop-up closed before a pending show could show it again: that show
    // makes a new one.
    if (w == win_) win_ = Window{};
    settle(lock);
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

  // What the record says now.
  struct snapshot {
    Window win;
    bool active = false;
    json::Raw state;
    bool dismissed = false;
    bool shown = false;
  };
  snapshot record() {
    std::lock_guard lock(mu_);
    return {win_, active_, state_, dismissed_, shown_};
  }

 private:
  Status takeState(const json::Raw& state, const Window* mainSender) {
    const auto [active, ok] = miniState(state.text);
    if (!ok) return Error("bad call state");
    std::uint64_t closes = 0;
    if (mainSender) {
      {
        std::lock_guard lock(mu_);
        closes = closes_;
      }
      // The main window closes before closeMini runs, so a sender that is the
      // main window here and no close since means it was open all along.
      if (host_.mainWindow() != *mainSender) return {};
    }
    {
      std::unique_lock lock(mu_);
      if (mainSender && closes_ != closes) return {};
      active_ = active;
      state_ = state;
      ++states_;
      if (!active) {
        // A pending show is left to find no call when it fires.
        dismissed_ = false;
        shown_ = false;
      }
      settle(lock);
    }
    // The sender's close may come now too: then no delay for it.
    if (active && !host_.mainInFront()) arm(mainSender ? std::optional(closes) : std::nullopt);
    return {};
  }

  // Starts the show delay when a show is due; closesAt: the close count under
  // which the caller decided, if a close since then must undo that decision.
  void arm(std::optional<std::uint64_t> closesAt) {
    std::lock_guard lock(mu_);
    if (!active_ || dismissed_ || shown_) return;
    if (closesAt && *closesAt != closes_) return;
    const std::uint64_t delay = ++delays_;
    armed_ = delay;
    timer_.restart(kShowDelay, [this, delay] {
      if (!host_.mainInFront()) showAfter(delay);
    });
  }

  // The show delay's run, for the delay that arm numbered: a later
  // delay, a return of the main window or its close since then make it
  // stale, also when the return came after the answer that led here.
  void showAfter(std::uint64_t delay) {
    std::unique_lock lock(mu_);
    if (armed_ != delay) return;
    armed_ = 0;
    show(lock);
  }

  void show(std::unique_lock<std::mutex>& lock) {
    if (!active_ || dismissed_ || shown_) return;
    shown_ = true;
    ++shows_;
    settle(lock);
  }

  // Under the lock: the timer has a lock of its own, taken only briefly and
  // never while it runs a function, so a stop and the record agree.
  void stopDelay() {
    armed_ = 0;
    timer_.stop();
  }

  // One call that settle makes, decided under the lock.
  struct step {
    enum kind_t { none, close, hide, open, show, tellPopup, tellMain } kind = none;
    Window w;
    json::Raw state;          // tellPopup
    std::uint64_t count = 0;  // tellPopup: states_; open: shows_
    std::uint64_t closes = 0; // open
    bool shown = false;       // tellMain
    Result<Window> opened = Window{};
  };

  // Brings the world in line with the record: which pop-up is on screen,
  // which are closed, what the pop-up's page and the main page were last
  // told. Called with the lock held right after a change to the record, and
  // returns with it released. One caller at a time does the work: it reads
  // the record again after every call it makes and stops only when nothing
  // differs, so a change made meanwhile by another thread (which finds it at
  // work and leaves the change to it) is never overtaken by an older one.
  void settle(std::unique_lock<std::mutex>& lock) {
    if (settling_) {
      lock.unlock();
      return;
    }
    settling_ = true;
    // A host call that throws ends this settle, not every later one: the
    // claim is let go, and the next decision settles again.
    struct claim {
      miniCall& m;
      std::unique_lock<std::mutex>& lock;
      bool released = false;
      ~claim() {
        if (released) return;
        if (!lock.owns_lock()) lock.lock();
        m.settling_ = false;
        m.opening_ = false;
        m.forgotten_.clear();
        lock.unlock();
      }
    } held{*this, lock};
    for (;;) {
      lock.unlock();
      // Asked each time round: the main window can change between calls.
      const Window main = host_.mainWindow();
      lock.lock();
      step s = next(main);
      if (s.kind == step::none) {
        settling_ = false;
        held.released = true;
        lock.unlock();
        return;
      }
      lock.unlock();
      perform(s);
      lock.lock();
      done(s);
    }
  }

  step next(const Window& main) {
    step s;
    if (!closing_.empty()) {
      s.kind = step::close;
      s.w = closing_.front();
      closing_.erase(closing_.begin());
      return s;
    }
    const Window want = shown_ ? win_ : Window{};
    if (onScreen_ && onScreen_ != want) {
      s.kind = step::hide;
      s.w = onScreen_;
    } else if (shown_ && !win_) {
      s.kind = step::open;
      s.count = shows_;
      s.closes = closes_;
      opening_ = true;
    } else if (shown_ && !onScreen_) {
      s.kind = step::show;
      s.w = win_;
    } else if (shown_ && popupTold_ != states_) {
      // Sent on every show, and again for each state taken while shown.
      s.kind = step::tellPopup;
      s.w = win_;
      s.state = state_;
      s.count = states_;
    } else if (main && (told_.main == main && told_.shown) != shown_) {
      // A main page told nothing counts as told hidden.
      s.kind = step::tellMain;
      s.w = main;
      s.shown = shown_;
    }
    return s;
  }

  void perform(step& s) {
    switch (s.kind) {
      case step::close:
        host_.closeMiniWindow(s.w);
        break;
      case step::hide:
        host_.hideMiniWindow(s.w);
        break;
      case step::open:
        s.opened = host_.openMini();
        break;
      case step::show:
        host_.showMiniWindow(s.w);
        break;
      case step::tellPopup:
        host_.sendRaw(s.w, "ov:mini-state", s.state);
        break;
      case step::tellMain:
        host_.emit(s.w, "ov:mini", json::Value::object({{"shown", s.shown}}));
        break;
      case step::none:
        break;
    }
  }

  void done(step& s) {
    switch (s.kind) {
      case step::close:
      case step::hide:
        if (onScreen_ == s.w) {
          onScreen_ = Window{};
          popupTold_.reset();
        }
        break;
      case step::open: {
        opening_ = false;
        const bool failed =
            !s.opened || std::find(forgotten_.begin(), forgotten_.end(), *s.opened) != forgotten_.end();
        forgotten_.clear();
        if (failed) {
          // Silently: the next sign that the main window left tries again,
          // unless a newer show wants it already.
          if (shows_ == s.count) shown_ = false;
          break;
        }
        onScreen_ = *s.opened;
        if (closes_ != s.closes) {
          // Made for a main window that has closed meanwhile: its close found
          // no pop-up to take along.
          closing_.push_back(*s.opened);
        } else {
          win_ = *s.opened;
        }
        break;
      }
      case step::show:
        // On screen now, unless the core closed it meanwhile (forgotten: it is
        // neither recorded nor waiting to be closed). One that closeMini took
        // meanwhile is on screen until it is closed next.
        if (s.w == win_ || std::find(closing_.begin(), closing_.end(), s.w) != closing_.end()) onScreen_ = s.w;
        break;
      case step::tellPopup:
        if (onScreen_ == s.w) popupTold_ = s.count;
        break;
      case step::tellMain:
        told_ = {s.w, s.shown};
        break;
      case step::none:
        break;
    }
  }

  miniHost<Window>& host_;
  std::mutex mu_;  // guards every field below up to the timers
  // The record.
  Window win_{};  // the pop-up, once created; hidden between shows
  bool active_ = false;
  json::Raw state_;  // the last accepted call state, as sent; empty until one
  bool dismissed_ = false;
  bool shown_ = false;
  std::uint64_t states_ = 0;  // call states taken
  std::uint64_t shows_ = 0;   // decisions to show
  std::uint64_t delays_ = 0;  // show delays started
  std::uint64_t armed_ = 0;   // the delay pending or running, 0 when none is
  std::uint64_t closes_ = 0;  // closes of the pop-up with the main window
  // The world as settle last made it.
  bool settling_ = false;
  std::vector<Window> closing_;  // to be closed
  Window onScreen_{};
  // The state the pop-up on screen was last sent; reset whenever it leaves
  // the screen, so every show sends it again.
  std::optional<std::uint64_t> popupTold_;
  struct told {
    Window main;
    bool shown = false;
  } told_;  // the last "ov:mini" and the main window it went to
  bool opening_ = false;           // a pop-up is being made
  std::vector<Window> forgotten_;  // windows the core reported closed meanwhile
  oneShot timer_;  // the show delay
  oneShot save_;   // the placement save
};

}  // namespace ov
