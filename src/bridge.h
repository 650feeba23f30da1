#pragma once

// The page bridge's pure rules: the preload's settings, the shape of a page
// request, replies and the one-line delivery script.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"

namespace ov {

// One page message.
struct request {
  std::string Token;   // "ov"
  std::int64_t ID = 0; // "id"
  std::string Cmd;     // "cmd"
  json::Raw Args;      // "args", undecoded
};
const json::Fields<request>& requestFields();

// The message as a request; none when it does not decode as a whole.
std::optional<request> decodeRequest(std::string_view message);

// The preload script with every quoted settings placeholder replaced by the
// page settings as a JSON string literal; none when the script has none.
std::optional<std::string> fillPreload(std::string_view script, const std::string& origin,
                                       const std::string& token);

// The script that hands one JSON text to the page's receiver function.
std::string deliveryScript(std::string_view json);

}  // namespace ov
