#include "window.h"

#include <limits>

namespace ov {

namespace {
// The set is pruned once it holds this many ids...
constexpr std::size_t kPruneAt = 512;
// ...keeping only the ids less than this far below the new one.
constexpr std::int64_t kKeepBelow = 256;
}  // namespace

void appWindow::setActive(bool active) {
  std::lock_guard lock(mu_);
  active_ = active;
}

bool appWindow::isActive() {
  std::lock_guard lock(mu_);
  return active_;
}

std::string appWindow::currentURL() {
  std::lock_guard lock(mu_);
  return url_;
}

void appWindow::setURL(std::string url) {
  std::lock_guard lock(mu_);
  url_ = std::move(url);
}

void appWindow::navigated() {
  std::lock_guard lock(mu_);
  handled_.reset();
}

bool appWindow::firstDelivery(std::int64_t requestID) {
  std::lock_guard lock(mu_);
  if (handled_ && handled_->contains(requestID)) return false;
  if (!handled_) handled_.emplace();
  if (handled_->size() >= kPruneAt) {
    // Ids near the bottom of the range have nothing that far below them; the
    // subtraction must not wrap around to the top.
    if (requestID >= std::numeric_limits<std::int64_t>::min() + kKeepBelow) {
      handled_->erase(handled_->begin(), handled_->upper_bound(requestID - kKeepBelow));
    }
  }
  handled_->insert(requestID);
  return true;
}

void appWindow::restartSave(timerService& timers, std::chrono::milliseconds delay, std::function<void()> fn) {
  oneShot* save;
  {
    std::lock_guard lock(mu_);
    if (!save_) save_ = std::make_unique<oneShot>(timers);
    save = save_.get();  // lives as long as the window; restarted outside the lock
  }
  save->restart(delay, std::move(fn));
}

}  // namespace ov
