#include "demoworkflow.h"

#include "padscreenlayout.h"

namespace workflow {

using pad::PadControl;
using pad::PadScreenLayout;
using pad::PictureTable;

namespace {

constexpr std::int16_t kKeyRegionFlag = 1;
constexpr std::int16_t kDemoPadMode = 2;

} // namespace

DemoWorkflow::DemoWorkflow(PadControl& pad, PictureTable& pictures, Platform& platform)
    : m_pad(pad)
    , m_pictures(pictures)
    , m_platform(platform)
{
}

void DemoWorkflow::Load()
{
    bEasyOffCaps = kFalse;
    bDeclineCounseling = kFalse;
    bClearPending = kFalse;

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
}

} // namespace workflow
