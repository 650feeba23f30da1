#pragma once

// The six page commands of the mini call window. The main window's page
// reports the call and exchanges signals with the pop-up; the pop-up's page
// asks for the call state, sends actions, goes back to the main window and
// dismisses itself. Each command checks its sender first: a page must not
// drive the other side's part of the call.

#include <optional>
#include <string_view>

#include "electrobun/error.h"
#include "json/json.h"
#include "minicall.h"

namespace ov {

// A command's outcome. handled is false for every other name, and then
// nothing has happened; otherwise the reply carries result (null when
// absent) or error.
struct miniReply {
  bool handled = false;
  std::optional<json::Value> result;
  std::optional<Error> error;
};

enum class miniCommandName { none, state, hello, back, close, action, signal };

// The command of an exact name ("call_mini_state" ...), case included.
miniCommandName miniCommandOf(std::string_view cmd);

// The action that "call_mini_back" sends when the page gave none.
inline constexpr std::string_view kBackAction = R"({"action":"back"})";

// Runs cmd for the window w whose page sent it; senderIsMain is w's main
// flag (opened as the main window). state, action and signal are the raw
// arguments: empty when absent, the text null for a JSON null.
template <miniWindowHandle Window>
miniReply miniCommand(miniCall<Window>& mini, const Window& w, bool senderIsMain, std::string_view cmd,
                      const json::Raw& state, const json::Raw& action, const json::Raw& signal) {
  const miniCommandName name = miniCommandOf(cmd);
  if (name == miniCommandName::none) return {};
  miniReply reply;
  reply.handled = true;
  auto fail = [&reply](const char* text) {
    reply.error = Error(text);
    return reply;
  };
  miniHost<Window>& host = mini.host();

  switch (name) {
    case miniCommandName::state: {
      if (mini.isMini(w)) return fail("only the main window has the call");
      if (Status s = mini.setCallMini(state, w, senderIsMain); !s) reply.error = s.error();
      return reply;
    }
    case miniCommandName::signal: {
      if (signal.missing()) return fail("no signal");
      if (mini.isMini(w)) {
        host.sendRawMain("ov:mini-signal", signal);
        return reply;
      }
      if (!senderIsMain) return fail("only the main window has the call");
      const Window pop = mini.window();
      if (!pop) return fail("no pop-up");
      host.sendRaw(pop, "ov:mini-signal", signal);  // shown or hidden alike
      return reply;
    }
    default:
      break;
  }

  // The pop-up's own commands: the sender is tested before any argument.
  if (!mini.isMini(w)) return fail("only the call's pop-up");
  switch (name) {
    case miniCommandName::hello: {
      json::Raw stored = mini.state();
      if (!stored.empty()) reply.result = json::Value(std::move(stored));
      return reply;
    }
    case miniCommandName::back:
      host.sendRawMain("ov:mini-action", action.missing() ? json::Raw{std::string(kBackAction)} : action);
      mini.hideMini();
      host.showMain();
      return reply;
    case miniCommandName::close:
      mini.dismiss();
      return reply;
    case miniCommandName::action:
      if (action.missing()) return fail("no action");
      host.sendRawMain("ov:mini-action", action);
      return reply;
    default:
      return reply;
  }
}

}  // namespace ov
