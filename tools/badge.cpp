#include "tools/badge.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace assetgen {

namespace {

// Rounds to the parity of side, so that a bar of that length centres on whole pixels.
int sameParity(double length, int side)
{
    int n = int(length + 0.5);
    if ((n - side) % 2 != 0)
        ++n;
    return n;
}

} // namespace

BadgeShape badgeShape(int side)
{
    return {side, side / 5, sameParity(side * 0.62, side), sameParity(side * 0.23, side)};
}

void paintBadge(QImage& canvas, QPoint topLeft, int side, int samples)
{
    const BadgeShape shape = badgeShape(side);
    // Integer units of 1/(2 * samples) pixel put every sample point on the grid, so the inside
    // test is exact and the same on every machine. Per axis, a sample's depth into the corner
    // square: how far it lies from the circle's centre along that axis, 0 off the corners.
    const long long unit = 2LL * samples;
    const long long radius = unit * shape.radius;
    std::vector<long long> depth(std::size_t(side) * samples);
    for (int u = 0; u < side; ++u) {
        for (int i = 0; i < samples; ++i) {
            const long long at = unit * u + 2 * i + 1;
            depth[std::size_t(u) * samples + i] = std::max(0LL, radius - std::min(at, unit * side - at));
        }
    }
    const int all = samples * samples;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int inside = 0;
            for (int j = 0; j < samples; ++j) {
                const long long dy = depth[std::size_t(y) * samples + j];
                for (int i = 0; i < samples; ++i) {
                    const long long dx = depth[std::size_t(x) * samples + i];
                    if (dx * dx + dy * dy <= radius * radius)
                        ++inside;
                }
            }
            if (inside == 0)
                continue;
            const int alpha = (inside * 255 + all / 2) / all;
            canvas.setPixel(topLeft.x() + x, topLeft.y() + y,
                            qRgba(qRed(kBadgeGreen), qGreen(kBadgeGreen), qBlue(kBadgeGreen), alpha));
        }
    }
    const int left = topLeft.x();
    const int top = topLeft.y();
    QPainter painter(&canvas);
    painter.fillRect(left + (side - shape.arm) / 2, top + (side - shape.bar) / 2, shape.arm, shape.bar, Qt::white);
    painter.fillRect(left + (side - shape.bar) / 2, top + (side - shape.arm) / 2, shape.bar, shape.arm, Qt::white);
}

} // namespace assetgen
