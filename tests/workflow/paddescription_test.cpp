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

// The form as the pad shows it, with what the program knows of the ink said last.
std::string form(const std::string& values, const char* caps, const char* counseling, const char* signature)
{
    return "Pickup form\n" + values + "Brenlow PHARMACY logo\nEasy-Off Caps: " + caps + "\nDecline Counseling: "
           + counseling
           + "\nThis certifies that I have read the insurance disclaimer\n"
             "and agree to all the terms stated.  Please sign below:\nClear key\nOK key\n"
           + signature;
}
constexpr const char* kNoValues = "Prescription Number:\nName:\nInsurance Provider:\n";
constexpr const char* kValues = "Prescription Number: 112233445\nName: Jane Doe\nInsurance Provider: CBA Group\n";
constexpr const char* kNotSigned = "Signature box: Not signed";
constexpr const char* kSigned = "Signature box: Signed";
constexpr const char* kUnknown = "Signature box";   // an opaque ink text: neither word
const std::string kEmptyForm = form(kNoValues, "not ticked", "not ticked", kNotSigned);
const std::string kForm = form(kValues, "not ticked", "not ticked", kNotSigned);
const std::string kCapsTicked = form(kValues, "ticked", "not ticked", kNotSigned);
const std::string kBothTicked = form(kValues, "ticked", "ticked", kNotSigned);
const std::string kCapsSigned = form(kValues, "ticked", "not ticked", kSigned);
const std::string kCapsUnknown = form(kValues, "ticked", "not ticked", kUnknown);
const std::string kFormUnknown = form(kValues, "not ticked", "not ticked", kUnknown);
constexpr const char* kPrompt = "Please Sign Before Continuing...";
constexpr const char* kBlank = "Blank";
constexpr const char* kSummary =
    "Prescription Number: 112233445\nName: Jane Doe\nInsurance Provider: CBA Group\n"
    "You have requested easy-off caps.\nPlease see pharmacist for dosage instructions.\n"
    "Brenlow PHARMACY logo\nThank You For Signing!";

// One step of the program or the customer, as the workflow meets it.
enum class Step {
    Load,
    Begin,         // 112233445, Jane Doe, CBA Group
    TickCaps,      // event 10, key 0
    TickBoth,      // event 10, keys 0 and 1
    Clear,         // event 10, key 2
    PenUp,         // event 11, the pad reads the empty text
    PenUpInked,    // event 11, the pad reads a text of its own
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
    case Step::PenUp: f.device.raise(pad::kPenUpEvent); break;
    case Step::PenUpInked:
        f.device.answer(49, std::string("ink"));
        f.device.raise(pad::kPenUpEvent);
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

// The scripted pad's ink text is opaque to the workflow, as a real control's is: a text that is
// not empty says neither word until OK's count answers.
const Case kCases[] = {
    {"LoadShowsTheEmptyForm", {Step::Load}, {kEmptyForm}},
    {"BeginFillsInTheValues", {Step::Load, Step::Begin}, {kEmptyForm, kForm}},
    {"ARepeatedBeginWithTheSameValuesSaysNothingNew", {Step::Load, Step::Begin, Step::Begin}, {kEmptyForm, kForm}},
    {"ATickIsHeard", {Step::Load, Step::Begin, Step::TickCaps}, {kEmptyForm, kForm, kCapsTicked}},
    {"TwoTicksInOneEventAreHeardOnce", {Step::Load, Step::Begin, Step::TickBoth}, {kEmptyForm, kForm, kBothTicked}},
    {"ATickTouchedAgainIsGone", {Step::Load, Step::Begin, Step::TickCaps, Step::TickCaps},
     {kEmptyForm, kForm, kCapsTicked, kForm}},
    // The empty text written back after ClearInk leaves no ink, whatever the pad.
    {"APenUpWithTheEmptyInkTextChangesNothing", {Step::Load, Step::Begin, Step::TickCaps, Step::PenUp},
     {kEmptyForm, kForm, kCapsTicked}},
    // However many strokes and points, one text per change of what the program learned.
    {"AnOpaqueInkTextSaysNeitherOnce", {Step::Load, Step::Begin, Step::TickCaps, Step::PenUpInked, Step::PenUpInked},
     {kEmptyForm, kForm, kCapsTicked, kCapsUnknown}},
    // Clear's own event leaves the ink on the pad: nothing is said until the pen-up clears it.
    {"ClearSaysNothingBeforeItsPenUp", {Step::Load, Step::Begin, Step::TickCaps, Step::PenUpInked, Step::Clear},
     {kEmptyForm, kForm, kCapsTicked, kCapsUnknown}},
    {"ClearEmptiesTheSignatureAndKeepsTheTicks",
     {Step::Load, Step::Begin, Step::TickCaps, Step::PenUpInked, Step::Clear, Step::PenUpInked},
     {kEmptyForm, kForm, kCapsTicked, kCapsUnknown, kCapsTicked}},
    // OK's count settles it: none, so the form comes back not signed.
    {"OkWithoutInkPromptsThenTheFormReturnsNotSigned",
     {Step::Load, Step::Begin, Step::TickCaps, Step::PenUpInked, Step::OkUnsigned},
     {kEmptyForm, kForm, kCapsTicked, kCapsUnknown, kPrompt, kForm}},
    {"OkWithInkShowsTheSummaryThenTheBlankPad",
     {Step::Load, Step::Begin, Step::TickCaps, Step::PenUpInked, Step::OkSigned},
     {kEmptyForm, kForm, kCapsTicked, kCapsUnknown, kSummary, kBlank}},
    {"NothingIsHeardAfterTheEnd", {Step::Load, Step::Begin, Step::OkSigned, Step::PenUpInked, Step::Release},
     {kEmptyForm, kForm,
      "Prescription Number: 112233445\nName: Jane Doe\nInsurance Provider: CBA Group\n"
      "You have requested child-proof caps.\nPlease see pharmacist for dosage instructions.\n"
      "Brenlow PHARMACY logo\nThank You For Signing!",
      kBlank}},
    // Closing sends ReleasePad twice: the blank pad is said once.
    {"ClosingBlanksThePadOnce", {Step::Load, Step::Begin, Step::Release, Step::Release}, {kEmptyForm, kForm, kBlank}},
    {"BeginKeepsTheTicksAndWhatIsKnownOfTheInk", {Step::Load, Step::Begin, Step::PenUpInked, Step::Begin},
     {kEmptyForm, kForm, kFormUnknown}},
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
    f.device.raise(pad::kPenUpEvent);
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
