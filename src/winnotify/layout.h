// How a notification icon's callback message carries its event and icon id.
#pragma once

#include <cstdint>

namespace winnotify {

// Icon events of interest (the shell's NIN_* values).
inline constexpr std::uint32_t kBalloonHide = 0x0403;
inline constexpr std::uint32_t kBalloonTimeout = 0x0404;
inline constexpr std::uint32_t kBalloonUserClick = 0x0405;

struct IconEvent {
    std::uint32_t event;
    std::uint32_t id;
};

// Icons of version 4 carry (event, id) in the low and high words of lParam;
// older ones send the event alone in lParam and the id in wParam.
constexpr IconEvent event(std::uint64_t wParam, std::uint64_t lParam) {
    const auto high = static_cast<std::uint32_t>((lParam >> 16) & 0xFFFF);
    if (high != 0) return {static_cast<std::uint32_t>(lParam & 0xFFFF), high};
    return {static_cast<std::uint32_t>(lParam), static_cast<std::uint32_t>(wParam)};
}

// Notification ids run from 1 to 65534 and then start over, so they never
// collide with 0 or with the 16-bit all-ones value.
constexpr std::uint32_t nextId(std::uint32_t last) { return last % 65534 + 1; }

}  // namespace winnotify
