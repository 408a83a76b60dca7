#include "tests/workflow/workflowfixture.h"

#include <gtest/gtest.h>

namespace {

using workflowtest::Fixture;

TEST(Begin, DrawsTheThreeValuesThenSwitchesThePadOn)
{
    Fixture f;
    f.demo.Begin("112233445", "Jane Doe", "CBA Group");
    EXPECT_EQ(f.trace.text,
              "call 104 I2:0 I2:2 I2:97 I2:0 I2:60 I2:13 I4:4\n"
              "call 104 I2:0 I2:2 I2:37 I2:20 I2:105 I2:13 I4:5\n"
              "call 104 I2:0 I2:2 I2:92 I2:42 I2:78 I2:13 I4:6\n"
              "put 60 I2:2\n"
              "put 28 I2:1\n"
              "call 113 I2:3\n");
    EXPECT_EQ(f.demo.strNumber(), "112233445");
    EXPECT_EQ(f.demo.strName(), "Jane Doe");
    EXPECT_EQ(f.demo.strInsurance(), "CBA Group");
}

TEST(Begin, RepeatsEveryStepWithTheValuesThenShown)
{
    Fixture f;
    f.demo.Begin("1", "A", "X");
    const std::string first = f.trace.take();
    f.demo.Begin("2", "", "Y");
    EXPECT_EQ(f.trace.text, first);
    EXPECT_EQ(f.demo.strNumber(), "2");
    EXPECT_EQ(f.demo.strName(), "");
    EXPECT_EQ(f.demo.strInsurance(), "Y");
}

} // namespace
