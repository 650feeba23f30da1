// Calls that a test holds: they wait, journaled but with nothing done, until
// released, as a busy core keeps its caller.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core_fixture.h"

namespace {

using namespace ov::test;

TEST_F(CoreTest, HeldCallsWaitUntilReleased) {
    EXPECT_EQ(standin->command("release", {"createWindow"}).error, "not held");

    ASSERT_TRUE(standin->command("hold", {"createWindow"}).ok);
    std::atomic<std::uint32_t> made{0};
    std::thread caller([&] { made = newWindow(); });
    ASSERT_TRUE(standin->waitForCall("createWindow"));
    // Journaled, but it has made nothing yet.
    EXPECT_TRUE(standin->windows().empty());
    EXPECT_EQ(made, 0u);
    ASSERT_TRUE(standin->command("release", {"createWindow"}).ok);
    caller.join();
    EXPECT_NE(made, 0u);
    EXPECT_EQ(standin->windows().size(), 1u);
    // The hold was used up.
    EXPECT_NE(newWindow(), 0u);
    EXPECT_EQ(standin->command("release", {"createWindow"}).error, "not held");
}

TEST_F(CoreTest, AHoldReleasedEarlyLetsItsCallThrough) {
    ASSERT_TRUE(standin->command("hold", {"createWindow"}).ok);
    ASSERT_TRUE(standin->command("release", {"createWindow"}).ok);
    EXPECT_NE(newWindow(), 0u);
}

TEST_F(CoreTest, ResetLetsHeldCallsGo) {
    ASSERT_TRUE(standin->command("hold", {"createWindow"}).ok);
    std::thread caller([] { newWindow(); });
    ASSERT_TRUE(standin->waitForCall("createWindow"));
    ASSERT_TRUE(standin->reset().ok);
    caller.join();
    EXPECT_EQ(standin->command("release", {"createWindow"}).error, "not held");
}

}  // namespace
