/*
 * Maps a page command's name to its miniCommandName by exact, case-sensitive comparison.
 */
#include "minicall_commands.h"

namespace ov {

miniCommandName miniCommandOf(std::string_view cmd) {
  if (cmd == "call_mini_state") return miniCommandName::state;
  if (cmd == "call_mini_hello") return miniCommandName::hello;
  if (cmd == "call_mini_back") return miniCommandName::back;
  if (cmd == "call_mini_close") return miniCommandName::close;
  if (cmd == "call_mini_action") return miniCommandName::action;
  if (cmd == "call_mini_signal") return miniCommandName::signal;
  // Any other name gives none, and miniCommand reports that as unhandled.
  return miniCommandName::none;
}

}  // namespace ov
