#pragma once

// Where a page's addresses may go: the navigation rules handed to the core
// for the origins a page declares external, the decision between a new
// application window, the system's handler and nothing, and the reading of
// the web-view events that the shell acts on.
//
// Whether an address is a page of the application is decided by parsing it
// (originOf), never by a prefix of its text, so "https://app.example@evil.example"
// or "https://app.example.evil" never pass for the application origin. What may
// go to the system's handler is decided by the text: the scheme as written, and
// nothing in it that could break the handler's command line.

#include <string>
#include <string_view>
#include <vector>

#include "electrobun/error.h"

namespace ov {

// The external origins of a list of addresses, in order, repeats kept:
// originOf each; addresses with no origin and the application origin itself
// are left out.
std::vector<std::string> externalOrigins(const std::vector<std::string>& addresses, std::string_view appOrigin);

// The rules array the core receives for a web view: "^" origin "/*" for each
// origin in order, as compact JSON ([] for none).
Result<std::string> navigationRules(const std::vector<std::string>& origins);

// What shell.openURL does with an address.
enum class urlRoute {
  appWindow,  // a page of the application: a new application window, shown
  outside,    // the system's handler (browser, mail, telephone), address unchanged
  nothing,
};
// A page of the application when its origin is appOrigin; else the system's
// handler for an address whose lower-case text begins "https:", "http:",
// "mailto:" or "tel:", parsable or not (a lone "%" in https://example.com/50%off
// is the browser's to read), when safeForSystemHandler; else nothing
// (javascript:, file:, data:, relative and scheme-relative references, and
// any address with a control character or a double quote).
urlRoute routeForURL(std::string_view address, std::string_view appOrigin);

// Whether an address may be handed to the system's handler: it holds no
// control character (U+0000 to U+001F, U+007F) and no double quote, which
// could end the quoted argument of the handler's command line.
bool safeForSystemHandler(std::string_view address);

// The address in an event's detail: the detail itself, or the "url" string of
// a detail that is a JSON object ("" when that does not decode or has none).
std::string eventURL(std::string_view detail);

// The web-view events that the shell reads; the names compare exactly.
inline constexpr std::string_view kDidNavigate = "did-navigate";
inline constexpr std::string_view kDidCommitNavigation = "did-commit-navigation";
inline constexpr std::string_view kWillNavigate = "will-navigate";
inline constexpr std::string_view kNewWindowOpen = "new-window-open";
inline constexpr std::string_view kDownloadCompleted = "download-completed";
inline constexpr std::string_view kDownloadFailed = "download-failed";

// What shell.onWebviewEvent does for one event.
struct webviewEventStep {
  enum class kind {
    nothing,
    // Inside the callback: forget the page's handled request ids; when url
    // is not empty it is the page's new address.
    navigated,
    // On a task: shell.openOutside(url), a navigation the core refused.
    openOutside,
    // On a task: shell.openURL(url).
    openURL,
    // On a task: shell.downloaded with the whole detail, success true / false.
    downloadCompleted,
    downloadFailed,
  };
  kind what = kind::nothing;
  std::string url;
};
webviewEventStep readWebviewEvent(std::string_view name, std::string_view detail);

}  // namespace ov
