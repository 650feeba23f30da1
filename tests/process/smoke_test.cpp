#include <gtest/gtest.h>

#include "app_process.h"

using namespace ov::test;

// Started as by the launcher, the application runs the core's event loop on
// its first thread until the loop is stopped, then ends quietly.
TEST(Process, BundledAppRunsItsLoopOnTheFirstThreadAndEndsQuietly) {
    AppOptions options;
    options.env = {{"ELECTROBUN_LAUNCHER_PID", "1"}};
    AppProcess app(options);
    Standin* core = app.core();
    ASSERT_NE(core, nullptr) << "the application did not load the core";
    ASSERT_TRUE(core->waitForLoop());
    EXPECT_TRUE(core->loop().firstThread);
    EXPECT_TRUE(core->stop().ok);
    ProcessResult result = app.wait();
    ASSERT_TRUE(result.started) << result.startError;
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(result.err, "");
}
