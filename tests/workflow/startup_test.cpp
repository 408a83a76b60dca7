/*
 * Checks what Load does at start-up: the calls it sends to the scripted pad and the three flags it
 * leaves at 0. Each test builds its own Fixture, so its trace holds just what that test caused.
 */
#include "tests/workflow/workflowfixture.h"

#include <gtest/gtest.h>

namespace {

using workflowtest::Fixture;

TEST(StartUp, SendsExactlyTheStartUpCallsInOrder)
{
    Fixture f;
    f.demo.Load();
    // The whole trace is compared as one text, so an extra, missing or moved call fails.
    EXPECT_EQ(f.trace.text,
              "call 99 I2:0 I2:320 I2:240 I2:180 I2:120 I2:2050 I2:1520\n"
              "put 7 I2:500\n"
              "put 9 I2:2600\n"
              "put 8 I2:500\n"
              "put 10 I2:2100\n"
              "put 5 I2:2100\n"
              "put 6 I2:1600\n"
              "call 101 I2:3 I2:178 I2:309 I2:51\n"
              "call 100 I2:1 I2:12 I2:176 I2:318 I2:55\n"
              "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\n"
              "call 67\n"
              "call 106 I2:0 I2:1 I2:7 I2:70 I2:25 I2:20\n"
              "call 106 I2:1 I2:1 I2:7 I2:100 I2:25 I2:20\n"
              "call 106 I2:2 I2:1 I2:30 I2:155 I2:40 I2:20\n"
              "call 106 I2:3 I2:1 I2:250 I2:155 I2:40 I2:20\n"
              "call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:1\n"
              "call 105 I2:2 I2:0 I2:0 I2:320 I2:240\n"
              "put 60 I2:2\n");
}

TEST(StartUp, ResetsFlagsLeftSetByEarlierUse)
{
    Fixture f;
    constexpr std::int16_t T = workflow::DemoWorkflow::kTrue;
    // All three start at kTrue, so a flag that Load skipped would show below.
    f.setFlags({T, T, T});
    f.demo.Load();
    EXPECT_EQ(f.demo.bEasyOffCaps(), 0);
    EXPECT_EQ(f.demo.bDeclineCounseling(), 0);
    EXPECT_EQ(f.demo.bClearPending(), 0);
}

} // namespace
