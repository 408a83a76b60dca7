#include "workflow/demoworkflow.h"

#include "files/filereplacement.h"
#include "pad/padscreenlayout.h"
#include "workflow/valueimage.h"
#include "workflow/valueimagefile.h"

#include <array>
#include <chrono>
#include <string_view>
#include <vector>

namespace workflow {

using pad::PadControl;
using pad::PadRect;
using pad::PadScreenLayout;
using pad::PictureTable;

namespace {

constexpr std::int16_t kKeyRegionFlag = 1;
constexpr std::int16_t kDemoPadMode = 2;
constexpr std::int16_t kReleasedPadMode = 1;
constexpr std::int16_t kPadOn = 1;
constexpr std::int16_t kPadOff = 0;
// What these two commands do on the pad is not known; they go as the original program sent them.
constexpr std::int16_t kCommand109Argument = 1;   // sent on every check-box touch
constexpr std::int16_t kCommand113Argument = 3;   // sent after Begin and after every pen-up
constexpr std::int16_t kSignatureOptionOnConfirm = 5;

// Pauses in milliseconds.
constexpr int kClearFlashPause = 400;
constexpr int kOkFlashPause = 500;
constexpr int kPromptPause = 2000;
constexpr int kSummaryPause = 6500;

// Pad fonts as SetFont takes them: cell height and average width in pixels, bold nonzero.
struct PadFont {
    std::int32_t height;
    std::int32_t width;
    std::int32_t bold;
};
constexpr const char* kPadFace = "Arial";
constexpr PadFont kPromptFont{16, 10, 1};
constexpr PadFont kSummaryFont{11, 8, 0};
constexpr PadFont kThankYouFont{21, 12, 1};

constexpr const char* kPromptText = "Please Sign Before Continuing...";
constexpr const char* kNumberLabel = "Prescription Number: ";
constexpr const char* kNameLabel = "Name: ";
constexpr const char* kInsuranceLabel = "Insurance Provider: ";
constexpr const char* kEasyOffCapsText = "You have requested easy-off caps.";
constexpr const char* kChildProofCapsText = "You have requested child-proof caps.";
constexpr const char* kDeclinedCounselingText = "You have declined counseling.";
constexpr const char* kSeePharmacistText = "Please see pharmacist for dosage instructions.";
constexpr const char* kThankYouText = "Thank You For Signing!";

// The three values in the order they are rendered, written, read back and drawn.
struct ValuePicture {
    const std::string& (DemoWorkflow::*value)() const;
    PadRect place;
    std::int32_t handle;
    const char* fileName;
};
constexpr std::array<ValuePicture, 3> kValuePictures{{
    {&DemoWorkflow::strNumber, PadScreenLayout::kNumberValue, PictureTable::kPNumbers, "PNums.BMP"},
    {&DemoWorkflow::strName, PadScreenLayout::kNameValue, PictureTable::kPName, "Name.BMP"},
    {&DemoWorkflow::strInsurance, PadScreenLayout::kInsuranceValue, PictureTable::kInsurance, "Insurance.BMP"},
}};

constexpr auto kValueFileNames = [] {
    std::array<std::string_view, kValuePictures.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kValuePictures[i].fileName;
    return names;
}();

// A younger temporary value image may be another program's, being written in this folder now.
constexpr std::chrono::seconds kStaleTemporaryAge = std::chrono::minutes(1);

void setFont(PadControl& pad, const PadFont& font)
{
    pad.SetFont(font.height, font.width, font.bold, kPadFace);
}

// Summary lines start at the display's left edge, one line step apart; each is also kept in
// the words of the screen.
void drawSummaryLine(PadControl& pad, std::vector<std::string>& words, const std::string& text)
{
    const auto line = static_cast<int>(words.size());
    const auto y = static_cast<std::int16_t>(PadScreenLayout::kWholeDisplay.y + line * PadScreenLayout::kSummaryLineStep);
    pad.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, PadScreenLayout::kWholeDisplay.x, y, text);
    words.push_back(text);
}

} // namespace

DemoWorkflow::DemoWorkflow(PadControl& pad, PictureTable& pictures, Platform& platform, InkTextReader readInk,
                           SignatureKeeper keep)
    : m_pad(pad)
    , m_pictures(pictures)
    , m_platform(platform)
    , m_readInk(std::move(readInk))
    , m_keep(std::move(keep))
{
}

void DemoWorkflow::Load()
{
    m_state.bEasyOffCaps = kFalse;
    m_state.bDeclineCounseling = kFalse;
    m_state.bClearPending = kFalse;

    m_pad.ConfigureDisplay(PadScreenLayout::kDisplayConfiguration);
    m_pad.InputLeft(PadScreenLayout::kInputLeft);
    m_pad.InputRight(PadScreenLayout::kInputRight);
    m_pad.InputTop(PadScreenLayout::kInputTop);
    m_pad.InputBottom(PadScreenLayout::kInputBottom);
    m_pad.InputWidth(PadScreenLayout::kInputWidth);
    m_pad.InputHeight(PadScreenLayout::kInputHeight);
    m_pad.SetSignatureBox(PadScreenLayout::kSignatureBox);
    m_pad.SetSignatureWindow(PadScreenLayout::kSignatureWindowFlag, PadScreenLayout::kSignatureWindow);
    m_pad.UpdateRegion(PadControl::kRegionBlank, PadScreenLayout::kWholeDisplay);
    m_pad.ClearInk();
    for (std::int16_t key = 0; key < PadScreenLayout::kKeyCount; ++key)
        m_pad.AddKeyRegion(key, kKeyRegionFlag, PadScreenLayout::kKeyRects[std::size_t(key)]);
    m_pad.DrawBitmap(PadControl::kBackgroundStore, PadControl::kBitmapCopy, PadScreenLayout::kWholeDisplay,
                     PictureTable::kBackgroundScreen);
    m_pad.UpdateRegion(PadControl::kRegionFromStore, PadScreenLayout::kWholeDisplay);
    m_pad.PadMode(kDemoPadMode);
    m_description.showForm();
    m_description.setInk(PadDescription::Ink::None);
    m_description.publish();
}

void DemoWorkflow::Begin(const std::string& number, const std::string& name, const std::string& insurance)
{
    if (m_ended)
        return;
    m_state.strNumber = number;
    m_state.strName = name;
    m_state.strInsurance = insurance;

    // Whatever a run killed while writing left here goes first.
    const std::filesystem::path folder = m_platform.valueImageFolder();
    files::removeStaleTemporaries(folder, kValueFileNames, kStaleTemporaryAge);
    // The pad gets the picture read back from the file just saved, so what it shows is what was
    // saved: never what another program put at the name since.
    for (const ValuePicture& value : kValuePictures) {
        const ValueImage image((this->*value.value)(), value.place.w, value.place.h);
        m_pictures.replace(value.handle, writeValueImageFile(image.image(), folder / value.fileName));
    }

    drawValues(PadScreenLayout::kNumberValue.h);
    m_pad.PadMode(kDemoPadMode);
    m_pad.PadActive(kPadOn);
    m_pad.Command113(kCommand113Argument);
    m_description.publish();
}

void DemoWorkflow::CheckKeys()
{
    if (m_ended)
        return;
    // Every key that reports a touch is acted on, in key order.
    if (m_pad.QueryKeyRegion(PadScreenLayout::kKeyEasyOffCaps) > 0)
        toggleBox(m_state.bEasyOffCaps, PadScreenLayout::kEasyOffCapsMark, PadDescription::Box::EasyOffCaps);
    if (m_pad.QueryKeyRegion(PadScreenLayout::kKeyDeclineCounseling) > 0)
        toggleBox(m_state.bDeclineCounseling, PadScreenLayout::kDeclineCounselingMark,
                  PadDescription::Box::DeclineCounseling);
    if (m_pad.QueryKeyRegion(PadScreenLayout::kKeyClear) > 0)
        clearSignature();
    if (m_pad.QueryKeyRegion(PadScreenLayout::kKeyOk) > 0)
        confirm();
    if (!m_ended)
        m_description.publish();
}

void DemoWorkflow::TidyInk()
{
    if (m_ended)
        return;
    std::string ink = m_pad.SignatureData();
    // What the text says of the ink, read before it moves on to the pad; nothing more is asked.
    // On any pad the empty text, written back after ClearInk, leaves no ink; another text is
    // read only where the creator knows this pad's own.
    PadDescription::Ink known = ink.empty() ? PadDescription::Ink::None : PadDescription::Ink::Unknown;
    if (!ink.empty() && m_readInk) {
        if (const std::optional<bool> inked = m_readInk(ink))
            known = *inked ? PadDescription::Ink::Some : PadDescription::Ink::None;
    }
    m_pad.ClearInk();
    m_pad.SignatureData(std::move(ink));
    if (m_state.bClearPending == kTrue) {
        m_pad.ClearInk();
        m_state.bClearPending = kFalse;
        known = PadDescription::Ink::None;
    }
    m_pad.Command113(kCommand113Argument);
    m_description.setInk(known);
    m_description.publish();
}

void DemoWorkflow::ReleasePad()
{
    if (m_ended)
        return;
    m_pad.PadActive(kPadOn);
    m_pad.UpdateRegion(PadControl::kRegionBlank, PadScreenLayout::kWholeDisplay);
    m_pad.PadMode(kReleasedPadMode);
    m_pad.PadActive(kPadOff);
    m_description.showBlank();
    m_description.publish();
}

// The pad's screen stays as it is while the program waits: it is described first.
void DemoWorkflow::pause(int milliseconds)
{
    m_description.publish();
    m_platform.pause(milliseconds);
}

void DemoWorkflow::toggleBox(std::int16_t& flag, const PadRect& mark, PadDescription::Box box)
{
    m_pad.Command109(kCommand109Argument);
    if (flag != kFalse) {
        m_pad.UpdateRegion(PadControl::kRegionBlank, mark);
        flag = kFalse;
    } else {
        m_pad.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapBlackOnly, mark, PictureTable::kXMark);
        flag = kTrue;
    }
    m_description.markBox(box, flag == kTrue);
}

// The ink goes at the next pen-up (TidyInk), and only then is it said to be gone; the check
// boxes keep their state and marks.
void DemoWorkflow::clearSignature()
{
    m_pad.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kClearFlashRect);
    pause(kClearFlashPause);
    m_pad.UpdateRegion(PadControl::kRegionFromStore, PadScreenLayout::kLowerArea);
    m_state.bClearPending = kTrue;
}

void DemoWorkflow::confirm()
{
    // Inverting twice restores the caption.
    m_pad.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kOkFlashRect);
    pause(kOkFlashPause);
    m_pad.UpdateRegion(PadControl::kRegionInvert, PadScreenLayout::kOkFlashRect);
    m_pad.UpdateRegion(PadControl::kRegionBlank, PadScreenLayout::kWholeDisplay);
    const bool inked = m_pad.InkCount() >= 1;
    m_description.setInk(inked ? PadDescription::Ink::Some : PadDescription::Ink::None);
    if (inked)
        showSummary();
    else
        promptToSign();
}

// The form comes back from the store with both boxes empty, so the flags follow it.
void DemoWorkflow::promptToSign()
{
    setFont(m_pad, kPromptFont);
    m_pad.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, PadScreenLayout::kPromptX,
                   PadScreenLayout::kPromptY, kPromptText);
    m_description.showLines({kPromptText});
    pause(kPromptPause);
    m_state.bEasyOffCaps = kFalse;
    m_state.bDeclineCounseling = kFalse;
    m_pad.UpdateRegion(PadControl::kRegionFromStore, PadScreenLayout::kWholeDisplay);
    m_description.showForm();
    drawValues(PadScreenLayout::kRestoredValueHeight);
}

void DemoWorkflow::showSummary()
{
    m_pad.PadActive(kPadOff);
    m_pad.SignatureOption(kSignatureOptionOnConfirm);
    // The confirmed ink, read once: kept (where there is a keeper) before the thank-you.
    std::string ink = m_pad.SignatureData();
    if (m_keep)
        m_keep(SignedPickup{m_state.strNumber, m_state.strName, m_state.strInsurance, m_state.bEasyOffCaps == kTrue,
                            m_state.bDeclineCounseling == kTrue, std::move(ink)});

    std::vector<std::string> words;
    setFont(m_pad, kSummaryFont);
    drawSummaryLine(m_pad, words, kNumberLabel + m_state.strNumber);
    drawSummaryLine(m_pad, words, kNameLabel + m_state.strName);
    drawSummaryLine(m_pad, words, kInsuranceLabel + m_state.strInsurance);
    drawSummaryLine(m_pad, words, m_state.bEasyOffCaps == kTrue ? kEasyOffCapsText : kChildProofCapsText);
    setFont(m_pad, kSummaryFont);
    drawSummaryLine(m_pad, words, m_state.bDeclineCounseling == kTrue ? kDeclinedCounselingText : kSeePharmacistText);
    m_pad.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, PadScreenLayout::kSummaryLogo,
                     PictureTable::kLogoImage);
    words.emplace_back(PadDescription::kLogoWords);
    setFont(m_pad, kThankYouFont);
    m_pad.DrawText(PadControl::kVisibleDisplay, PadControl::kTextOpaque, PadScreenLayout::kThankYouX,
                   PadScreenLayout::kThankYouY, kThankYouText);
    words.emplace_back(kThankYouText);
    m_description.showLines(std::move(words));
    pause(kSummaryPause);

    ReleasePad();
    m_ended = true;
    m_platform.endProgram();
}

void DemoWorkflow::drawValues(std::int16_t height)
{
    for (const ValuePicture& value : kValuePictures) {
        PadRect place = value.place;
        place.h = height;
        m_pad.DrawBitmap(PadControl::kVisibleDisplay, PadControl::kBitmapCopy, place, value.handle);
    }
    m_description.showValues(m_state.strNumber, m_state.strName, m_state.strInsurance);
}

} // namespace workflow
