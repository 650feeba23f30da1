// The page bridge: the preload script, requests from the pages by both roads,
// and the one road by which anything reaches a page.
#include "bridge.h"

#include <thread>

#include "electrobun/os.h"
#include "resources.h"
#include "shell.h"

namespace ov {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPlaceholderWord = "__OV_DESKTOP_CONFIG__";
// Replies are passed as the argument of this call; the && guard makes the script do nothing on a
// page that has not defined the receiver.
constexpr std::string_view kReceiver = "window.__ovDesktopReceive&&window.__ovDesktopReceive(";
// How long drainHostMessages sleeps each time it finds the queue empty.
constexpr auto kPollInterval = 10ms;

// The quoted placeholder at pos, either quote kind, or 0.
std::size_t placeholderAt(std::string_view script, std::size_t pos) {
  // Gives 23 bytes: the 21-character word plus an opening and a closing quote. The two quotes must
  // be the same kind, so a double quote closed by a single one is rejected.
  const std::size_t length = kPlaceholderWord.size() + 2;
  if (script.size() - pos < length) return 0;
  const char quote = script[pos];
  if (quote != '"' && quote != '\'') return 0;
  if (script[pos + length - 1] != quote) return 0;
  if (script.substr(pos + 1, kPlaceholderWord.size()) != kPlaceholderWord) return 0;
  return length;
}

}  // namespace

// Built once on first use and then shared by every decode.
const json::Fields<request>& requestFields() {
  static const json::Fields<request> fields{
      {"ov", &request::Token},
      {"id", &request::ID},
      {"cmd", &request::Cmd},
      {"args", &request::Args},
  };
  return fields;
}

std::optional<request> decodeRequest(std::string_view message) {
  request r;
  if (json::decode(message, r, requestFields())) return std::nullopt;
  return r;
}

// The settings are encoded to JSON, and that text is then written out as a JSON string literal.
// Each quoted placeholder, quotes included, therefore becomes a quoted string holding the JSON,
// which the page still has to parse. The scan copies byte by byte, replaces every occurrence and
// never rescans inserted text; a script with no occurrence gives nullopt.
std::optional<std::string> fillPreload(std::string_view script, const std::string& origin,
                                       const std::string& token) {
  json::Encoded settings = json::encode(json::Value::object({
      {"origin", origin},
      {"platform", "windows"},
      {"screenSource", ""},
      {"token", token},
  }));
  if (settings.error) return std::nullopt;
  std::string literal;
  json::appendString(literal, settings.text);

  std::string out;
  out.reserve(script.size() + literal.size());
  bool replaced = false;
  for (std::size_t pos = 0; pos < script.size();) {
    if (std::size_t n = placeholderAt(script, pos)) {
      out += literal;
      pos += n;
      replaced = true;
    } else {
      out += script[pos++];
    }
  }
  if (!replaced) return std::nullopt;
  return out;
}

// The JSON text goes in unquoted, as the argument expression of the receiver call.
std::string deliveryScript(std::string_view json) {
  std::string script;
  script.reserve(kReceiver.size() + json.size() + 1);
  script += kReceiver;
  script += json;
  script += ')';
  return script;
}

Result<std::string> shell::loadPreload() {
  std::string path = findResource(bundle.ResourcesDir, "views/preload/index.js");
  if (path.empty()) return Error("the preload (views/preload/index.js) is missing from the bundle");
  auto script = electrobun::os::readFile(path);
  if (!script) return std::move(script).error();
  auto filled = fillPreload(*script, origin, token);
  if (!filled) return Error("the preload has no settings placeholder");
  return std::move(*filled);
}

// Captures view and the message by value, so the core's text need not outlive the call; the window
// lookup happens inside the deferred task.
void shell::hostBridge(std::uint32_t view, const std::string& message) {
  later([this, view, message] {
    if (auto w = windowForView(view)) onHostMessage(w, message);
  });
}

// Never returns. It sleeps only when the queue comes back empty and otherwise pops the next
// message at once.
void shell::drainHostMessages() {
  for (;;) {
    electrobun::QueuedHostMessage next = core.PopNextQueuedHostMessageString();
    if (!next.Found) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    if (auto w = windowForView(next.Webview)) onHostMessage(w, next.Message);
  }
}

// Linear scan under mu_. A view with no window gives nullptr, and both callers then drop the
// message.
std::shared_ptr<appWindow> shell::windowForView(std::uint32_t view) {
  std::lock_guard lock(mu_);
  for (const auto& [id, w] : windows_) {
    if (w->view == view) return w;
  }
  return nullptr;
}

// Silently drops, in this order, a message that does not decode, one whose token is not an exact
// match, one from a page whose current URL is of another origin, and one whose id firstDelivery
// turns down. Only then is the command deferred. Its reply carries ok false with the error text,
// or ok true with the result, or null when there is none.
void shell::onHostMessage(const std::shared_ptr<appWindow>& w, const std::string& message) {
  std::optional<request> r = decodeRequest(message);
  if (!r) return;
  if (r->Token != token) return;
  if (originOf(w->currentURL()) != origin) return;
  if (!w->firstDelivery(r->ID)) return;
  later([this, w, r = std::move(*r)] {
    commandResult out = command(w, r.Cmd, r.Args);
    json::Value reply;
    if (out.error) {
      reply = json::Value::object({{"error", out.error->text}, {"id", r.ID}, {"ok", false}});
    } else {
      reply = json::Value::object({{"id", r.ID}, {"ok", true}, {"result", out.result ? *out.result : json::Value()}});
    }
    send(w, reply);
  });
}

void shell::send(const std::shared_ptr<appWindow>& w, const json::Value& value) {
  if (!w) return;
  // Nothing is ever handed to a page of another origin.
  if (originOf(w->currentURL()) != origin) return;
  // The origin is checked against the URL the window has when the reply is sent. An encoding error
  // drops the value silently, and the result of the script call is discarded.
  json::Encoded text = json::encode(value);
  if (text.error) return;
  (void)core.EvaluateJavaScriptWithNoCompletion(w->view, deliveryScript(text.text));
}

// Wraps the payload as an object with event and payload keys and sends it through send, so the
// same origin rule applies.
void shell::emit(const std::shared_ptr<appWindow>& w, std::string_view event, json::Value payload) {
  send(w, json::Value::object({{"event", event}, {"payload", std::move(payload)}}));
}

}  // namespace ov
