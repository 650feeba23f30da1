#pragma once

// SHA-256, for the short socket-file name of a long path.

#include <array>
#include <cstdint>
#include <string_view>

namespace ov {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

}  // namespace ov
