/*
 * Checks what the pen-up event 11 does with the ink, and what ReleasePad sends. The event reads
 * property 49, makes call 67, writes the same text back and ends with call 113; a pending clear
 * adds a second call 67 and is then reset.
 */
#include "tests/workflow/workflowfixture.h"

#include <gtest/gtest.h>

namespace {

using workflow::DemoWorkflow;
using workflowtest::Fixture;

struct TidyRow {
    const char* name;
    bool clearPending;   // Clear touched beforehand
    const char* trace;
};

// The extra call 67 follows the put: made before it, the put would bring the ink back.
const TidyRow kTidyRows[] = {
    {"WithoutAPendingClearPutsTheSameInkBack", false,
     "event 11\n"
     "get 49 -> S:\"v1;12,180,1.0,0\"\n"
     "call 67\n"
     "put 49 S:\"v1;12,180,1.0,0\"\n"
     "call 113 I2:3\n"},
    {"WithAPendingClearClearsTheInkOnceMore", true,
     "event 11\n"
     "get 49 -> S:\"v1;12,180,1.0,0\"\n"
     "call 67\n"
     "put 49 S:\"v1;12,180,1.0,0\"\n"
     "call 67\n"
     "call 113 I2:3\n"},
};

TEST(TidyInk, PutsTheInkBackAndCarriesOutAPendingClear)
{
    for (const TidyRow& row : kTidyRows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.setFlags({DemoWorkflow::kFalse, DemoWorkflow::kFalse, row.clearPending ? DemoWorkflow::kTrue : DemoWorkflow::kFalse});
        f.device.answer(49, std::string("v1;12,180,1.0,0"));
        f.device.raise(11);
        EXPECT_EQ(f.trace.text, row.trace);
        EXPECT_EQ(f.demo.bClearPending(), 0);
    }
}

TEST(ReleasePad, HandsThePadBackBlankInModeOneAndOff)
{
    Fixture f;
    f.demo.ReleasePad();
    // Property 28 is 1 while the pad is blanked and its mode set, and goes to 0 last.
    EXPECT_EQ(f.trace.text,
              "put 28 I2:1\n"
              "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\n"
              "put 60 I2:1\n"
              "put 28 I2:0\n");
    EXPECT_FALSE(f.demo.ended());
}

} // namespace
