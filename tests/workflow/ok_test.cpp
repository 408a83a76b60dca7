#include "pad/padscreenlayout.h"
#include "tests/workflow/workflowfixture.h"

#include <gtest/gtest.h>

namespace {

using pad::PadScreenLayout;
using workflow::DemoWorkflow;
using workflowtest::Fixture;
using workflowtest::kOkTouched;

constexpr std::int16_t T = DemoWorkflow::kTrue;
constexpr std::int16_t F = DemoWorkflow::kFalse;

// The completion screen for these values and choice lines, its pause, the release and the end.
std::string summary(const std::string& number, const std::string& name, const std::string& insurance,
                    const std::string& caps, const std::string& counseling)
{
    return "put 28 I2:0\n"
           "put 32 I2:5\n"
           "get 49 -> S:\"ink\"\n"
           "call 111 I4:11 I4:8 I4:0 I2:0 I2:0 I2:0 S:\"Arial\"\n"
           "call 103 I2:0 I2:2 I2:0 I2:0 I2:0 I2:0 I2:0 S:\"Prescription Number: " + number + "\"\n"
           "call 103 I2:0 I2:2 I2:0 I2:20 I2:0 I2:0 I2:0 S:\"Name: " + name + "\"\n"
           "call 103 I2:0 I2:2 I2:0 I2:40 I2:0 I2:0 I2:0 S:\"Insurance Provider: " + insurance + "\"\n"
           "call 103 I2:0 I2:2 I2:0 I2:60 I2:0 I2:0 I2:0 S:\"" + caps + "\"\n"
           "call 111 I4:11 I4:8 I4:0 I2:0 I2:0 I2:0 S:\"Arial\"\n"
           "call 103 I2:0 I2:2 I2:0 I2:80 I2:0 I2:0 I2:0 S:\"" + counseling + "\"\n"
           "call 104 I2:0 I2:2 I2:95 I2:120 I2:105 I2:30 I4:3\n"
           "call 111 I4:21 I4:12 I4:1 I2:0 I2:0 I2:0 S:\"Arial\"\n"
           "call 103 I2:0 I2:2 I2:22 I2:180 I2:0 I2:0 I2:0 S:\"Thank You For Signing!\"\n"
           "pause 6500\n"
           "put 28 I2:1\n"
           "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\n"
           "put 60 I2:1\n"
           "put 28 I2:0\n"
           "end\n";
}

void signWith(Fixture& f, pad::Value inkCount)
{
    f.device.answer(70, std::move(inkCount));
    f.device.answer(49, std::string("ink"));
}

TEST(Ok, WithoutInkPromptsThenRestoresTheFormWithBothBoxesEmpty)
{
    Fixture f;
    f.setFlags({T, T, F});
    f.touch({PadScreenLayout::kKeyOk});
    EXPECT_EQ(f.trace.text,
              std::string(kOkTouched) +
                  "get 70 -> I2:0\n"
                  "call 111 I4:16 I4:10 I4:1 I2:0 I2:0 I2:0 S:\"Arial\"\n"
                  "call 103 I2:0 I2:2 I2:10 I2:110 I2:0 I2:0 I2:0 S:\"Please Sign Before Continuing...\"\n"
                  "pause 2000\n"
                  "call 105 I2:2 I2:0 I2:0 I2:320 I2:240\n"
                  "call 104 I2:0 I2:2 I2:97 I2:0 I2:60 I2:12 I4:4\n"
                  "call 104 I2:0 I2:2 I2:37 I2:20 I2:105 I2:12 I4:5\n"
                  "call 104 I2:0 I2:2 I2:92 I2:42 I2:78 I2:12 I4:6\n");
    EXPECT_EQ(f.demo.bEasyOffCaps(), 0);
    EXPECT_EQ(f.demo.bDeclineCounseling(), 0);
    EXPECT_FALSE(f.demo.ended());
}

struct ChoiceRow {
    const char* name;
    std::int16_t easyOffCaps;
    std::int16_t declineCounseling;
    const char* capsLine;
    const char* counselingLine;
};

const ChoiceRow kChoiceRows[] = {
    {"NeitherBox", F, F, "You have requested child-proof caps.", "Please see pharmacist for dosage instructions."},
    {"EasyOffCapsOnly", T, F, "You have requested easy-off caps.", "Please see pharmacist for dosage instructions."},
    {"DeclineCounselingOnly", F, T, "You have requested child-proof caps.", "You have declined counseling."},
    {"BothBoxes", T, T, "You have requested easy-off caps.", "You have declined counseling."},
};

TEST(Ok, SignedShowsTheSummaryReleasesThePadAndEnds)
{
    for (const ChoiceRow& row : kChoiceRows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.begin("112233445", "Jane Doe", "CBA Group");
        f.setFlags({row.easyOffCaps, row.declineCounseling, F});
        signWith(f, std::int16_t{1});
        f.touch({PadScreenLayout::kKeyOk});
        EXPECT_EQ(f.trace.take(), std::string(kOkTouched) + "get 70 -> I2:1\n" +
                                      summary("112233445", "Jane Doe", "CBA Group", row.capsLine, row.counselingLine));
        EXPECT_TRUE(f.demo.ended());
        EXPECT_TRUE(f.platform.ended());

        // The pen-up that carried the touch raises event 11 next: the program is gone, nothing is sent.
        f.device.raise(11);
        EXPECT_EQ(f.trace.take(), "event 11\n");
    }
}

struct EmptyValuesRow {
    const char* name;
    pad::Value inkCount;
    const char* inkCountLine;
};

const EmptyValuesRow kEmptyValuesRows[] = {
    {"OneInkPoint", std::int16_t{1}, "get 70 -> I2:1\n"},
    // PadControl saturates an ink count beyond 16 bits, so a long signature never reads as none.
    {"InkCountI4Of40000", std::int32_t{40000}, "get 70 -> I4:40000\n"},
};

TEST(Ok, SignedBeforeAnyBeginSummarisesEmptyValues)
{
    for (const EmptyValuesRow& row : kEmptyValuesRows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        signWith(f, row.inkCount);
        f.touch({PadScreenLayout::kKeyOk});
        EXPECT_EQ(f.trace.text, std::string(kOkTouched) + row.inkCountLine +
                                    summary("", "", "", "You have requested child-proof caps.",
                                            "Please see pharmacist for dosage instructions."));
    }
}

struct InkRow {
    const char* name;
    pad::Value inkCount;
    bool signedPath;
};

const InkRow kInkRows[] = {
    {"NoPoints", std::int16_t{0}, false},
    {"NegativeCount", std::int16_t{-1}, false},
    {"OnePoint", std::int16_t{1}, true},
    {"Largest16Bit", std::int16_t{32767}, true},
    {"Beyond16Bit", std::int32_t{70000}, true},
    {"NegativeBeyond16Bit", std::int32_t{-70000}, false},
};

TEST(Ok, InkCountDecidesBetweenPromptAndSummary)
{
    for (const InkRow& row : kInkRows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        signWith(f, row.inkCount);
        f.touch({PadScreenLayout::kKeyOk});
        EXPECT_EQ(f.demo.ended(), row.signedPath);
        EXPECT_EQ(f.trace.text.find("Please Sign Before Continuing...") == std::string::npos, row.signedPath);
    }
}

TEST(Ok, AfterTheEndEveryHandlerReturnsAtOnce)
{
    Fixture f;
    signWith(f, std::int16_t{1});
    f.touch({PadScreenLayout::kKeyOk});
    ASSERT_TRUE(f.demo.ended());
    f.trace.take();

    f.demo.Begin("1", "2", "3");
    f.demo.CheckKeys();
    f.demo.TidyInk();
    f.demo.ReleasePad();
    EXPECT_EQ(f.trace.text, "");
}

} // namespace
