#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>

namespace assetgen {

// The pad's ordered dither turns any grey into a share of white pixels: the green is dark
// enough that the badge stays a nearly solid ground for the white cross.
constexpr QRgb kBadgeGreen = qRgb(0, 72, 38);

// The badge's measures for a side, all in whole pixels: the cross's arm and bar have the
// side's parity, so the cross centres on whole pixels.
struct BadgeShape {
    int side = 0;
    int radius = 0;
    int arm = 0;
    int bar = 0;
};
BadgeShape badgeShape(int side);

// Paints the rounded green square with its white cross at topLeft. A pixel's share of the
// rounded square is sampled on a samples x samples grid: one sample tests the pixel's centre
// alone, the crisp rule the pad's badge is drawn by; more give an antialiased outline, as the
// alpha of the green on an ARGB canvas. The cross is always on whole pixels, fully opaque.
void paintBadge(QImage& canvas, QPoint topLeft, int side, int samples);

} // namespace assetgen
