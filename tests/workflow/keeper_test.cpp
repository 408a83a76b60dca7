#include "pad/padscreenlayout.h"
#include "tests/workflow/workflowfixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

using pad::PadScreenLayout;
using workflow::SignedPickup;
using workflowtest::Fixture;
using workflowtest::kOkTouched;

// What the keeper saw, and the trace as it stood when it was called.
struct Kept {
    std::optional<SignedPickup> pickup;
    std::string traceThen;
};

// The OK of a pickup signed with this ink text, on the fixture's scripted pad.
void signAndConfirm(Fixture& f, const std::string& ink)
{
    f.device.answer(70, std::int16_t{1});
    f.device.answer(49, ink);
    f.touch({PadScreenLayout::kKeyOk});
}

constexpr const char* kSignatureRead = "get 70 -> I2:1\nput 28 I2:0\nput 32 I2:5\n";

TEST(Keeper, SeesThePickupRightAfterTheInkIsReadAndBeforeTheSummary)
{
    Kept kept;
    Fixture* fixture = nullptr;
    Fixture f([&](const SignedPickup& pickup) {
        kept.pickup = pickup;
        kept.traceThen = fixture->trace.text;
    });
    fixture = &f;
    f.begin("112233445", "Jane Doe", "CBA Group");
    f.setFlags({workflow::DemoWorkflow::kFalse, workflow::DemoWorkflow::kTrue, workflow::DemoWorkflow::kFalse});
    // The text as the seam carries it: a NUL and a lone surrogate's WTF-8 stay as they are.
    const std::string ink("velnor\0ink \xed\xa0\x80 end", 18);
    signAndConfirm(f, ink);

    ASSERT_TRUE(kept.pickup);
    EXPECT_EQ(kept.pickup->number, "112233445");
    EXPECT_EQ(kept.pickup->name, "Jane Doe");
    EXPECT_EQ(kept.pickup->insurance, "CBA Group");
    EXPECT_FALSE(kept.pickup->easyOffCaps);
    EXPECT_TRUE(kept.pickup->declineCounseling);
    EXPECT_EQ(kept.pickup->inkText, ink);
    // The one SignatureData read is the last crossing before the keeper; the summary's font is
    // the first after it.
    const std::string before = std::string(kOkTouched) + kSignatureRead + "get 49 -> S:\"velnor\\x00ink \\uD800 end\"\n";
    EXPECT_EQ(kept.traceThen, before);
    EXPECT_EQ(f.trace.text.substr(0, before.size()), before);
    EXPECT_EQ(f.trace.text.substr(before.size(), 9), "call 111 ");
    EXPECT_TRUE(f.demo.ended());
}

TEST(Keeper, ThatThrowsLeavesNoSummaryAndNoEnd)
{
    Fixture f([](const SignedPickup&) { throw std::runtime_error("cannot keep the signature"); });
    f.begin("1", "Jane Doe", "CBA Group");
    EXPECT_THROW(signAndConfirm(f, "ink"), std::runtime_error);
    EXPECT_EQ(f.trace.text, std::string(kOkTouched) + kSignatureRead + "get 49 -> S:\"ink\"\n");
    EXPECT_FALSE(f.demo.ended());
    EXPECT_FALSE(f.platform.ended());
}

TEST(Keeper, IsNotAskedWhenOkFindsNoInk)
{
    bool asked = false;
    Fixture f([&](const SignedPickup&) { asked = true; });
    f.device.answer(70, std::int16_t{0});
    f.touch({PadScreenLayout::kKeyOk});
    EXPECT_FALSE(asked);
    EXPECT_FALSE(f.demo.ended());
}

} // namespace
