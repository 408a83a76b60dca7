#include "sim/padfont.h"

#include "pad/pixelfont.h"
#include "sim/deviceprofile.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>

#include <cmath>

namespace sim {

namespace {

QFont baseFont(const QString& face, bool bold, int pixelSize)
{
    return pad::pixelFont(face.isEmpty() ? QString::fromUtf8(DeviceProfile::kPowerOnFontFace.data(),
                                                             qsizetype(DeviceProfile::kPowerOnFontFace.size()))
                                         : face,
                          pixelSize, bold);
}

// Measured as drawn into an image, never as on a screen, whose scale may differ.
const QImage& measuringDevice()
{
    static const QImage device(1, 1, QImage::Format_Grayscale8);
    return device;
}

int cellOf(const QFont& font)
{
    const QFontMetrics metrics(font, &measuringDevice());
    return metrics.ascent() + metrics.descent();
}

double averageWidthAt(QFont font, int stretch)
{
    font.setStretch(stretch);
    return QFontMetricsF(font, &measuringDevice()).averageCharWidth();
}

} // namespace

PadFont PadFont::resolve(int height, int width, bool bold, const QString& face)
{
    if (height == 0)
        height = DeviceProfile::kPowerOnFontHeight;

    int pixelSize = 1;
    if (height < 0) {
        pixelSize = -height;
    } else {
        // The largest em size whose cell still fits the height; the cell grows with the size.
        int lo = 1, hi = height;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (cellOf(baseFont(face, bold, mid)) <= height)
                lo = mid;
            else
                hi = mid - 1;
        }
        pixelSize = lo;
    }
    QFont font = baseFont(face, bold, pixelSize);

    if (width > 0) {
        // Hinting makes the stretched width step, not glide: take the stretch whose average
        // width comes closest. The average only grows with the stretch.
        int lo = 1, hi = 4000;   // QFont's stretch range, in percent
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (averageWidthAt(font, mid) < width)
                lo = mid + 1;
            else
                hi = mid;
        }
        int stretch = lo;
        if (stretch > 1 && std::abs(averageWidthAt(font, stretch - 1) - width) <= std::abs(averageWidthAt(font, stretch) - width))
            stretch -= 1;
        font.setStretch(stretch);
    }

    const QFontMetrics metrics(font, &measuringDevice());
    return {font, metrics.ascent(), metrics.ascent() + metrics.descent()};
}

} // namespace sim
