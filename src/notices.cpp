/*
 * Routes each desktop notification through one of two roads, and narrows click targets to page
 * paths of the application. One road is the click-capable popups, started lazily once per run; the
 * other is the core's notification call. notify asks popups() on every call and falls back to the
 * core only when no Show exists.
 */
#include "notices.h"

#include "url/url.h"

namespace ov {

std::string appPath(std::string_view target) {
  if (target.empty() || target.front() != '/') return "";
  if (target.starts_with("//")) return "";
  // These characters are refused before parsing, so they can never change how the path is read.
  if (target.find_first_of("\\\r\n") != std::string_view::npos) return "";
  if (!url::URL::parse(target)) return "";
  return std::string(target);
}

const noticeRoads::show& noticeRouter::popups() {
  std::call_once(once_, [this] {
    auto started = roads_.startPopups();
    if (!started) {
      // Returning leaves win_ empty, so every later call sees no Show and uses the core; call_once
      // does not retry, because the lambda returned normally.
      roads_.diagnostic("notifications without clicks: " + started.error().text);
      return;
    }
    win_ = std::move(*started);
  });
  return win_;
}

Status noticeRouter::notify(std::string_view title, std::string_view /*subtitle: shown on neither road*/,
                            std::string_view body, std::string_view target, bool sound) {
  const std::string page = appPath(target);
  if (const auto& show = popups()) return show(title, body, sound, page);
  // The page is dropped on this road and the subtitle passed is empty; silent is the inverse of
  // sound.
  return roads_.coreNotification(std::string(title), std::string(body), "", !sound);
}

}  // namespace ov
