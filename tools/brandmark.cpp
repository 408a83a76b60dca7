/*
 * Draws the brand mark at a requested size and places it on the pad's logo image. The mark's
 * height sets the badge's side, and the word's ink width sets the width to which the tagline is
 * fitted. The logo takes its mark size from the form's layout table, so a change there changes
 * both. Sizes that cannot work raise an exception.
 */
#include "tools/brandmark.h"

#include "tools/badge.h"
#include "tools/fittedtext.h"
#include "tools/pickupformlayout.h"

#include "pad/padscreenlayout.h"

#include <QPainter>

#include <stdexcept>
#include <string>

namespace assetgen {

namespace {

using pad::PadScreenLayout;

// The words stay black so that their one-pixel strokes survive the pad's dither.
constexpr QRgb kBlack = qRgb(0, 0, 0);

// Sized for the form's 26 pixel high logo element.
constexpr int kWordPixelSize = 16;
constexpr int kTaglinePixelSize = 9;
constexpr int kTaglineGap = 3;

} // namespace

QImage drawBrandMark(QSize size)
{
    QImage mark(size, QImage::Format_RGB32);
    mark.fill(Qt::white);
    const int side = size.height();
    // With one sample per pixel the alpha is either 255 or the pixel is skipped, so the corners
    // get no blended colours.
    paintBadge(mark, QPoint(0, 0), side, 1);

    FittedText word(QStringLiteral("Brenlow"), formFont(kWordPixelSize, true));
    FittedText tagline(QStringLiteral("PHARMACY"), formFont(kTaglinePixelSize, false));
    const QSize wordSize = word.inkSize();
    tagline.fitWidth(wordSize.width());
    const int blockHeight = wordSize.height() + kTaglineGap + tagline.inkSize().height();
    const int left = size.width() - wordSize.width();
    // The badge fills columns 0 to side - 1, so requiring left to exceed side keeps at least one
    // white column before the word.
    if (left <= side || blockHeight > side)
        throw std::runtime_error("the brand mark does not fit in " + std::to_string(size.width()) + " x "
                                 + std::to_string(size.height()) + " pixels");
    // An odd spare pixel goes below the text: a block 23 high in a side of 26 starts at row 1 and
    // leaves 2 rows under it.
    const int top = (side - blockHeight) / 2;
    word.paint(mark, QPoint(left, top), kBlack);
    tagline.paint(mark, QPoint(left, top + wordSize.height() + kTaglineGap), kBlack);
    return mark;
}

QImage drawLogoImage()
{
    QImage logo(PadScreenLayout::kLogoWidth, PadScreenLayout::kLogoHeight, QImage::Format_RGB32);
    logo.fill(Qt::white);
    // The same size as on the form, so both show one mark; centred in what the pad shows.
    QSize markSize;
    // The element's corners are inclusive, hence the + 1. If several logo elements exist, the last
    // one decides the size.
    for (const auto& element : PickupFormLayout::kFormElements)
        if (element.kind == PickupFormLayout::ElementKind::Logo)
            markSize = QSize(element.x1 - element.x0 + 1, element.y1 - element.y0 + 1);
    if (markSize.isEmpty())
        throw std::runtime_error("the form has no logo element to size the logo by");
    const QSize shown(PadScreenLayout::kSummaryLogo.w, PadScreenLayout::kSummaryLogo.h);
    const QImage mark = drawBrandMark(markSize);
    QPainter painter(&logo);
    painter.drawImage((shown.width() - markSize.width()) / 2, (shown.height() - markSize.height()) / 2, mark);
    return logo;
}

} // namespace assetgen
