// The pad's description follows what the workflow puts on the pad: a sequence of handler calls
// on the scripted pad, and every text the listener heard, in order.
#include "tests/workflow/workflowfixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using workflowtest::Fixture;
using pad::PadScreenLayout;

constexpr const char* kEmptyForm =
    "Pickup form\nNo values yet\nEasy-Off Caps: not ticked\nDecline Counseling: not ticked\nNot signed";
constexpr const char* kValues = "Pickup form\nPrescription Number: 112233445\nName: Jane Doe\nInsurance Provider: CBA Group\n";
const std::string kForm = std::string(kValues) + "Easy-Off Caps: not ticked\nDecline Counseling: not ticked\nNot signed";
const std::string kCapsTicked = std::string(kValues) + "Easy-Off Caps: ticked\nDecline Counseling: not ticked\nNot signed";
const std::string kBothTicked = std::string(kValues) + "Easy-Off Caps: ticked\nDecline Counseling: ticked\nNot signed";
const std::string kCapsSigned = std::string(kValues) + "Easy-Off Caps: ticked\nDecline Counseling: not ticked\nSigned";
const std::string kFormSigned = std::string(kValues) + "Easy-Off Caps: not ticked\nDecline Counseling: not ticked\nSigned";
constexpr const char* kPrompt = "Please Sign Before Continuing...";
constexpr const char* kBlank = "Blank";
constexpr const char* kSummary =
    "Prescription Number: 112233445\nName: Jane Doe\nInsurance Provider: CBA Group\n"
    "You have requested easy-off caps.\nPlease see pharmacist for dosage instructions.\n"
    "Brenlow Velnor logo\nThank You For Signing!";

// One step of the program or the customer, as the workflow meets it.
enum class Step {
    Load,
    Begin,         // 112233445, Jane Doe, CBA Group
    TickCaps,      // event 10, key 0
    TickBoth,      // event 10, keys 0 and 1
    Clear,         // event 10, key 2
    PenUp,         // event 11, the pad reads no ink
    PenUpInked,    // event 11, the pad reads some ink
    OkUnsigned,    // event 10, key 3, InkCount 0
    OkSigned,      // event 10, key 3, InkCount 1
    Release,       // the window closes: ReleasePad
};

void run(Fixture& f, Step step)
{
    switch (step) {
    case Step::Load: f.demo.Load(); break;
    case Step::Begin: f.demo.Begin("112233445", "Jane Doe", "CBA Group"); break;
    case Step::TickCaps: f.touch({PadScreenLayout::kKeyEasyOffCaps}); break;
    case Step::TickBoth: f.touch({PadScreenLayout::kKeyEasyOffCaps, PadScreenLayout::kKeyDeclineCounseling}); break;
    case Step::Clear: f.touch({PadScreenLayout::kKeyClear}); break;
    case Step::PenUp: f.device.raise(pad::PadControl::kPenUpEvent); break;
    case Step::PenUpInked:
        f.device.answer(49, std::string("ink"));
        f.device.raise(pad::PadControl::kPenUpEvent);
        break;
    case Step::OkUnsigned: f.touch({PadScreenLayout::kKeyOk}); break;
    case Step::OkSigned:
        f.device.answer(70, std::int16_t(1));
        f.device.answer(49, std::string("ink"));
        f.touch({PadScreenLayout::kKeyOk});
        break;
    case Step::Release: f.demo.ReleasePad(); break;
    }
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> heard;
};

const Case kCases[] = {
    {"LoadShowsTheEmptyForm", {Step::Load}, {kEmptyForm}},
    {"BeginFillsInTheValues", {Step::Load, Step::Begin}, {kEmptyForm, kForm}},
    {"ARepeatedBeginWithTheSameValuesSaysNothingNew", {Step::Load, Step::Begin, Step::Begin}, {kEmptyForm, kForm}},
    {"ATickIsHeard", {Step::Load, Step::Begin, Step::TickCaps}, {kEmptyForm, kForm, kCapsTicked}},
    {"TwoTicksInOneEventAreHeardOnce", {Step::Load, Step::Begin, Step::TickBoth}, {kEmptyForm, kForm, kBothTicked}},
    {"ATickTouchedAgainIsGone", {Step::Load, Step::Begin, Step::TickCaps, Step::TickCaps},
     {kEmptyForm, kForm, kCapsTicked, kForm}},
    {"APenUpWithoutInkChangesNothing", {Step::Load, Step::Begin, Step::TickCaps, Step::PenUp},
     {kEmptyForm, kForm, kCapsTicked}},
    // However many strokes and points, one text per change of what the program learned.
    {"InkReadAtAPenUpIsASignatureHeardOnce",
     {Step::Load, Step::Begin, Step::TickCaps, Step::PenUpInked, Step::PenUpInked},
     {kEmptyForm, kForm, kCapsTicked, kCapsSigned}},
    // The box empties at Clear; the pen-up after it still reads the ink, then clears it.
    {"ClearEmptiesTheSignatureAndKeepsTheTicks",
     {Step::Load, Step::Begin, Step::TickCaps, Step::PenUpInked, Step::Clear, Step::PenUpInked},
     {kEmptyForm, kForm, kCapsTicked, kCapsSigned, kCapsTicked}},
    {"OkWithoutInkPromptsThenTheFormReturnsEmpty",
     {Step::Load, Step::Begin, Step::TickCaps, Step::OkUnsigned}, {kEmptyForm, kForm, kCapsTicked, kPrompt, kForm}},
    {"OkWithInkShowsTheSummaryThenTheBlankPad",
     {Step::Load, Step::Begin, Step::TickCaps, Step::PenUpInked, Step::OkSigned},
     {kEmptyForm, kForm, kCapsTicked, kCapsSigned, kSummary, kBlank}},
    {"NothingIsHeardAfterTheEnd", {Step::Load, Step::Begin, Step::OkSigned, Step::PenUpInked, Step::Release},
     {kEmptyForm, kForm,
      "Prescription Number: 112233445\nName: Jane Doe\nInsurance Provider: CBA Group\n"
      "You have requested child-proof caps.\nPlease see pharmacist for dosage instructions.\n"
      "Brenlow Velnor logo\nThank You For Signing!",
      kBlank}},
    // Closing sends ReleasePad twice: the blank pad is said once.
    {"ClosingBlanksThePadOnce", {Step::Load, Step::Begin, Step::Release, Step::Release}, {kEmptyForm, kForm, kBlank}},
    {"BeginKeepsTheTicksAndTheSignature", {Step::Load, Step::Begin, Step::PenUpInked, Step::Begin},
     {kEmptyForm, kForm, kFormSigned}},
};

class PadDescriptionCase : public testing::TestWithParam<Case> {};

TEST_P(PadDescriptionCase, HeardInOrder)
{
    Fixture f;
    std::vector<std::string> heard;
    f.demo.onPadDescription([&heard](const std::string& text) { heard.push_back(text); });
    for (Step step : GetParam().steps)
        run(f, step);
    EXPECT_EQ(heard, GetParam().heard);
    EXPECT_EQ(f.demo.padDescription(), GetParam().heard.back());
}

INSTANTIATE_TEST_SUITE_P(Sequences, PadDescriptionCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each screen the customer waits on is said before the wait: a reader speaks during the pause.
TEST(PadDescription, TheScreenIsSaidBeforeThePauseThatShowsIt)
{
    Fixture f;
    f.demo.Load();
    f.demo.Begin("112233445", "Jane Doe", "CBA Group");
    f.trace.take();
    f.demo.onPadDescription([&f](const std::string& text) { f.trace.sink()("described " + text.substr(0, text.find('\n'))); });
    f.device.answer(49, std::string("ink"));
    f.device.raise(pad::PadControl::kPenUpEvent);
    f.touch({PadScreenLayout::kKeyOk});
    std::istringstream trace(f.trace.take());
    std::string pauses;
    for (std::string line; std::getline(trace, line);)
        if (line.rfind("pause", 0) == 0 || line.rfind("described", 0) == 0)
            pauses += line + "\n";
    EXPECT_EQ(pauses, "described Pickup form\n"
                      "pause 500\n"
                      "described Please Sign Before Continuing...\n"
                      "pause 2000\n"
                      "described Pickup form\n");
}

} // namespace
