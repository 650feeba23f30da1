// Strands of calls that run interleaved on one thread, as fibers: at every
// pause() the strand in hand hands over to one chosen at random (itself
// included). Each strand gets a speed of its own, drawn from the seed, that
// weighs the choice: a slow strand stays paused in the middle of what it does
// while the others go on for long, which is where the rare interleavings are.
// The interleaving is a function of the seed alone, so a failing round can be
// replayed; and switching costs the same whatever else the machine runs, where
// a yield of a thread gives a whole time slice away when every processor is
// taken.
//
// A strand must hold no lock at a pause: another strand on the same thread
// would wait for it for ever. The code under test holds none across the calls
// it makes out, which is where the pauses are.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ov::test {

class strands {
 public:
  explicit strands(unsigned seed) : random_(seed) {
    // How often the strand in hand goes on at a pause: never, or for runs of
    // 2 to 32 pauses on average.
    stay_ = static_cast<unsigned>(random_() % kStays);
  }
  strands(const strands&) = delete;
  strands& operator=(const strands&) = delete;

  void add(std::function<void()> body) { bodies_.push_back(std::move(body)); }

  // Runs every strand to its end on the calling thread, which must not be a
  // fiber already. quiet, if given, runs between two turns whenever every
  // strand that has not ended waits at between() (or has not begun): nothing
  // is then half done.
  void run(const std::function<void()>& quiet = {}) {
    home_ = ConvertThreadToFiber(nullptr);
    if (!home_) throw std::runtime_error("strands: the thread cannot run fibers");
    std::vector<strand> all(bodies_.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i].owner = this;
      all[i].body = &bodies_[i];
      all[i].speed = 1u << (random_() % kSpeeds);
      all[i].fiber = CreateFiber(kStack, &strands::enter, &all[i]);
      if (!all[i].fiber) throw std::runtime_error("strands: no fiber could be made");
    }
    running() = this;
    current_ = nullptr;
    for (;;) {
      if (quiet && std::all_of(all.begin(), all.end(), [](const strand& s) { return s.done || s.between; })) quiet();
      if (current_ && !current_->done && stay_ != 0 && random_() % (1u << stay_) != 0) {
        SwitchToFiber(current_->fiber);
        continue;
      }
      unsigned total = 0;
      for (const strand& s : all) {
        if (!s.done) total += s.speed;
      }
      if (total == 0) break;
      unsigned pick = random_() % total;
      for (strand& s : all) {
        if (s.done) continue;
        if (pick < s.speed) {
          current_ = &s;
          SwitchToFiber(s.fiber);
          break;
        }
        pick -= s.speed;
      }
    }
    running() = nullptr;
    for (strand& s : all) DeleteFiber(s.fiber);
    ConvertFiberToThread();
  }

  // Inside a strand, lets the run choose which strand goes on; elsewhere
  // nothing.
  static void pause() { turn(false); }
  // The same, where the strand in hand is between two of its steps.
  static void between() { turn(true); }

 private:
  static constexpr SIZE_T kStack = 256 * 1024;
  static constexpr unsigned kSpeeds = 6;  // speeds 1 to 32
  static constexpr unsigned kStays = 6;

  struct strand {
    strands* owner = nullptr;
    const std::function<void()>* body = nullptr;
    void* fiber = nullptr;
    unsigned speed = 1;
    bool between = true;  // waits between two steps, or has not begun
    bool done = false;
  };

  static void turn(bool between) {
    strands* r = running();
    if (!r) return;
    r->current_->between = between;
    SwitchToFiber(r->home_);
    r->current_->between = false;
  }

  static strands*& running() {
    thread_local strands* r = nullptr;
    return r;
  }

  // A fiber's function must never return: that would end the thread.
  static void WINAPI enter(void* param) {
    auto* s = static_cast<strand*>(param);
    (*s->body)();
    s->done = true;
    SwitchToFiber(s->owner->home_);
  }

  std::minstd_rand random_;
  std::vector<std::function<void()>> bodies_;
  unsigned stay_ = 0;
  void* home_ = nullptr;
  strand* current_ = nullptr;  // the strand chosen last
};

}  // namespace ov::test
