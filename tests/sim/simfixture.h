#pragma once

#include "pad/blackpixels.h"
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "pad/qtgeometry.h"
#include "sim/simulatedpad.h"
#include "tests/support/recordingplatform.h"
#include "workflow/demoworkflow.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <string>

namespace simtest {

inline constexpr QRect kDisplay = pad::toQRect(pad::PadScreenLayout::kWholeDisplay);
inline constexpr int kDisplayPixels = pad::PadScreenLayout::kDisplayWidth * pad::PadScreenLayout::kDisplayHeight;

// With the start-up's settings, where pen input both becomes ink (the signature window) and
// shows (the signature box).
inline const QRect kInkArea = pad::toQRect(pad::PadScreenLayout::kSignatureWindow)
                                  .intersected(pad::toQRect(pad::PadScreenLayout::kSignatureBox));

// A point of kInkArea, from its top left.
inline QPoint inkAt(int dx, int dy)
{
    return kInkArea.topLeft() + QPoint(dx, dy);
}

// A fresh pad at power-on with its own pictures and a clock the test moves by hand.
struct Device {
    pad::PictureTable pictures;
    std::int64_t now = 0;
    sim::SimulatedPad pad{pictures, [this] { return now; }};
    pad::PadControl control{pad};
};

// The program's own start-up (form stored and shown, keys, signature box and window), then the
// pad switched on as Begin leaves it. Binds no event handler.
inline void startUpAndSwitchOn(Device& d)
{
    testsupport::RecordingPlatform platform;
    workflow::DemoWorkflow demo(d.control, d.pictures, platform);
    demo.Load();
    d.control.PadActive(1);
}

inline bool isBlack(const QImage& image, int x, int y)
{
    return pad::isBlack(image.pixel(x, y));
}

inline int blackCount(const QImage& image, const QRect& area = kDisplay)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isBlack(image, x, y);
    return count;
}

// A picture drawn as rows of '#' (black) and '.' (white), for readable expectations.
inline std::string art(const QImage& image, const QRect& area)
{
    std::string out;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            out += isBlack(image, x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

} // namespace simtest
