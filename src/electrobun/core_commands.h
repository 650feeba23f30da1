#pragma once

// The two command shapes that windows, web views and the tray share: a core
// function of an id, and one of an id and a text. Both apply the last-error
// rule.

#include <cstdint>
#include <string>

#include "electrobun/core.h"
#include "electrobun/trampolines.h"

namespace electrobun {

inline ov::Status idCommand(const Core& core, const char* function, std::uint32_t id) {
  eb_call_u32(core.symbol(function), id);
  return core.ensureLastCallSucceeded();
}

inline ov::Status idTextCommand(const Core& core, const char* function, std::uint32_t id,
                                const std::string& text, const char* label) {
  auto c = cString(text, label);
  if (!c) return std::move(c).error();
  eb_call_u32_string(core.symbol(function), id, c->get());
  return core.ensureLastCallSucceeded();
}

}  // namespace electrobun
