#pragma once

// One window of the shell: an application window or the mini call window,
// each a core window with one web view that fills it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "sync_windows.h"
#include "tasks.h"
#include "timer.h"

namespace ov {

class appWindow {
 public:
  appWindow(bool main, std::string url, bool active) : main(main), url_(std::move(url)), active_(active) {}
  appWindow(const appWindow&) = delete;
  appWindow& operator=(const appWindow&) = delete;

  // The core's ids, set right after each creating call. Atomic because the
  // window's handlers may already run on the core's thread by then.
  std::atomic<std::uint32_t> id{0};
  std::atomic<std::uint32_t> view{0};
  // Opened as the main window; fixed at creation.
  const bool main;
  // Set by the core's close event as it comes, while its handling may still
  // wait behind the window's earlier events: nothing is asked of it any more.
  std::atomic<bool> closedByCore{false};

  void setActive(bool active);
  bool isActive();
  // The address of the page shown now.
  std::string currentURL();
  void setURL(std::string url);
  // The page changed: its request ids may be used again.
  void navigated();
  // True the first time a request id is seen for the page shown now.
  bool firstDelivery(std::int64_t requestID);
  // Drops the pending placement save, if any, and schedules fn after delay.
  void restartSave(timerService& timers, std::chrono::milliseconds delay, std::function<void()> fn);

  // The tasks of the window's own events (focus, blur, minimising, close
  // requests, close): handled in the order the core raised them, so that a
  // later event's handling never comes before an earlier one's.
  orderedTasks events;

 private:
  slimMutex mu_;  // guards url_, save_, handled_ and active_
  std::string url_;
  std::unique_ptr<oneShot> save_;
  std::optional<std::set<std::int64_t>> handled_;
  bool active_;
};

}  // namespace ov
