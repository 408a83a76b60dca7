// viewcompare GRAB.png X Y W H smooth|whole EXPECTED.png [LIMIT]: whether the part of a grabbed
// frame where a view of the pad lies (X, Y, W, H on the root window) shows the display in
// EXPECTED.png (320 x 240, as pickup-replay --frames writes them). The expected view is drawn as
// the view draws itself (sim/padgeometry.h: the bezel, the display centred, averaged or at a
// whole scale), then compared pixel by pixel: a pixel differs when a channel is off by more than
// a quarter of its range. Prints how many differ; exits 1 when more than LIMIT percent (0.5
// unless given) do, 2 when the arguments or files are not usable.
#include "sim/deviceprofile.h"
#include "sim/padgeometry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kChannelTolerance = 64;

bool readInt(const char* text, int& value)
{
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || read < -100000 || read > 100000)
        return false;
    value = int(read);
    return true;
}

int refuse(const char* why)
{
    std::fprintf(stderr, "viewcompare: %s\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 8 && argc != 9)
        return refuse("usage: viewcompare GRAB.png X Y W H smooth|whole EXPECTED.png [LIMIT]");
    QRect place;
    int x = 0, y = 0, w = 0, h = 0;
    if (!readInt(argv[2], x) || !readInt(argv[3], y) || !readInt(argv[4], w) || !readInt(argv[5], h) || w < 1 || h < 1)
        return refuse("the view's place is X Y W H in pixels, with a size");
    place = QRect(x, y, w, h);
    const std::string scalingName = argv[6];
    if (scalingName != "smooth" && scalingName != "whole")
        return refuse("the scaling is smooth or whole");
    const sim::Scaling scaling = scalingName == "smooth" ? sim::Scaling::Smooth : sim::Scaling::WholePixels;
    double limit = 0.5;
    if (argc == 9) {
        char* end = nullptr;
        limit = std::strtod(argv[8], &end);
        if (*argv[8] == '\0' || *end != '\0' || limit < 0 || limit > 100)
            return refuse("the limit is a percentage");
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage grab = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (grab.isNull())
        return refuse("cannot read the grabbed frame");
    const QImage display(QString::fromLocal8Bit(argv[7]));
    if (display.size() != QSize(sim::DeviceProfile::kWidth, sim::DeviceProfile::kHeight))
        return refuse("the expected frame is not a 320 x 240 image");
    if (!grab.rect().contains(place))
        return refuse("the view lies outside the grabbed frame");

    QImage expected(place.size(), QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        sim::paintDisplay(painter, expected.rect(), expected.size(), scaling, display);
    }
    const QImage shown = grab.copy(place);
    long long differing = 0;
    for (int row = 0; row < shown.height(); ++row) {
        const auto* got = reinterpret_cast<const QRgb*>(shown.constScanLine(row));
        const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(row));
        for (int column = 0; column < shown.width(); ++column) {
            const QRgb a = got[column];
            const QRgb b = want[column];
            if (std::abs(qRed(a) - qRed(b)) > kChannelTolerance || std::abs(qGreen(a) - qGreen(b)) > kChannelTolerance
                || std::abs(qBlue(a) - qBlue(b)) > kChannelTolerance)
                ++differing;
        }
    }
    const long long all = static_cast<long long>(shown.width()) * shown.height();
    const double percent = 100.0 * double(differing) / double(all);
    std::printf("%lld of %lld pixels differ (%.2f%%)\n", differing, all, percent);
    return percent <= limit ? 0 : 1;
}
