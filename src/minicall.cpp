#include "minicall.h"

namespace ov {

namespace {

// Only "active" is read; every other member is the page's own.
struct callState {
  bool Active = false;
};

const json::Fields<callState>& callStateFields() {
  static const json::Fields<callState> fields{{"active", &callState::Active}};
  return fields;
}

}  // namespace

miniStateResult miniState(std::string_view state) {
  if (state.empty()) return {};
  callState decoded;
  if (json::decode(state, decoded, callStateFields())) return {};
  return {decoded.Active, true};
}

json::Value rawEvent(std::string_view event, const json::Raw& payload) {
  return json::Value::object({{"event", event}, {"payload", payload}});
}

}  // namespace ov
