#pragma once

// Which road a desktop notification takes, and which targets may ride along.
//
// The popups (winnotify) show a balloon and report a click with the
// notification's target, which then opens as a page in the main window; they
// start at the first notification and at most once a run. When they cannot
// start, every notification of the run goes through the core's own call, and
// clicks on those open nothing.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "electrobun/error.h"

namespace ov {

// The target when it is a page path of the application: it begins with one
// "/" (not "//"), holds no backslash, carriage return or line feed, and
// parses as a URL reference (no control characters, no malformed percent
// escapes). "" otherwise, which a click treats as no page.
std::string appPath(std::string_view target);

// The roads, handed in by the shell.
struct noticeRoads {
  using show = std::function<Status(std::string_view title, std::string_view body, bool sound,
                                    std::string_view target)>;
  // Starts the popups (with the tray picture for the theme of the moment, the
  // application icon and shell.openNotice as the click callback) and gives
  // their Show; the error when they cannot start.
  std::function<Result<show>()> startPopups;
  // Core.ShowNotification(title, body, subtitle, silent).
  std::function<Status(const std::string& title, const std::string& body, const std::string& subtitle,
                       bool silent)>
      coreNotification;
  // One diagnostic line, the text after "ostrel-vane: ".
  std::function<void(std::string_view text)> diagnostic;
};

// shell.notify and the once of shell.windowsNotifier.
class noticeRouter {
 public:
  explicit noticeRouter(noticeRoads roads) : roads_(std::move(roads)) {}
  noticeRouter(const noticeRouter&) = delete;
  noticeRouter& operator=(const noticeRouter&) = delete;

  // Shows one notification; the subtitle is shown on neither road. The first
  // call starts the popups (callers meanwhile wait for that start); a failed
  // start prints "notifications without clicks: <error>" once and sends this
  // and every later notification to the core, silent when sound is false.
  // The error is the road's: a failed popup Show does not fall back.
  Status notify(std::string_view title, std::string_view subtitle, std::string_view body, std::string_view target,
                bool sound);

 private:
  // The popups' Show, or empty after a failed start; set once inside once_.
  const noticeRoads::show& popups();

  noticeRoads roads_;
  std::once_flag once_;
  noticeRoads::show win_;  // written only inside once_, read after it
};

}  // namespace ov
