#include "winnotify/layout.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using winnotify::event;
using winnotify::nextId;

struct EventCase {
    std::uint64_t wParam, lParam;
    std::uint32_t event, id;
};

TEST(IconEventTest, SplitsBothCallbackForms) {
    const EventCase cases[] = {
        // Version 4: event and id in lParam, wParam holds the anchor point.
        {0x00C80064, (7u << 16) | 0x0405, 0x0405, 7},
        {0, (65534u << 16) | 0x0403, 0x0403, 65534},
        // Older form: the event alone in lParam, the id in wParam.
        {9, 0x0404, 0x0404, 9},
        {9, 0x0201, 0x0201, 9},
        // Only bits 16 to 31 decide; higher bits of lParam are not an id.
        {3, 0xFFFF'0000'0000'0405ull, 0x0405, 3},
    };
    for (const EventCase& c : cases) {
        const auto e = event(c.wParam, c.lParam);
        EXPECT_EQ(e.event, c.event) << std::hex << c.lParam;
        EXPECT_EQ(e.id, c.id) << std::hex << c.lParam;
    }
}

TEST(NoticeIdTest, RunsFromOneTo65534AndStartsOver) {
    EXPECT_EQ(nextId(0), 1u);
    EXPECT_EQ(nextId(1), 2u);
    EXPECT_EQ(nextId(65533), 65534u);
    EXPECT_EQ(nextId(65534), 1u);

    std::uint32_t id = 0;
    for (int i = 0; i < 65535; ++i) {
        id = nextId(id);
        ASSERT_NE(id, 0u);
        ASSERT_LT(id, 65535u);
    }
    EXPECT_EQ(id, 1u);  // the 65535th
}

}  // namespace
