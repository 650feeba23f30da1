#pragma once

// Helpers that the window, web-view and tray operations share: C copies of
// several texts at once, and the two command shapes (a core function of an id,
// and of an id and a text), both with the last-error rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "electrobun/core.h"
#include "electrobun/trampolines.h"

namespace electrobun {

struct LabelledText {
  std::string_view text;
  const char* label;
};

// C copies of the texts in order; the first refused one ends the conversion,
// and the copies made before it are released.
template <std::size_t N>
ov::Result<std::array<CString, N>> cStrings(const LabelledText (&texts)[N]) {
  std::array<CString, N> copies;
  for (std::size_t i = 0; i < N; ++i) {
    auto c = cString(texts[i].text, texts[i].label);
    if (!c) return std::move(c).error();
    copies[i] = std::move(*c);
  }
  return copies;
}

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
