#include "tools/pickupform.h"

#include "tools/brandmark.h"
#include "tools/fittedtext.h"
#include "tools/pickupformlayout.h"

#include "pad/blackpixels.h"
#include "pad/padscreenlayout.h"

#include <QPainter>

#include <stdexcept>
#include <string>
#include <vector>

namespace assetgen {

namespace {

using pad::PadScreenLayout;
using Element = PickupFormLayout::FormElement;
using Kind = PickupFormLayout::ElementKind;

constexpr int kLabelPixelSize = 9;
constexpr int kBoldPixelSize = 11;
constexpr QRgb kBlack = qRgb(0, 0, 0);

std::string describe(const Element& element)
{
    if (!element.text.empty())
        return "\"" + std::string(element.text) + "\"";
    const QRect r = toQRect(element);
    return "the element at x " + std::to_string(r.left()) + "-" + std::to_string(r.right()) + ", y "
           + std::to_string(r.top()) + "-" + std::to_string(r.bottom());
}

void drawText(QImage& form, const Element& element, int pixelSize, bool bold)
{
    const QRect bounds = toQRect(element);
    FittedText text(QString::fromUtf8(element.text.data(), qsizetype(element.text.size())), formFont(pixelSize, bold));
    text.fitWidth(bounds.width());
    if (text.inkSize().height() != bounds.height())
        throw std::runtime_error(describe(element) + " is " + std::to_string(text.inkSize().height())
                                 + " pixels high in this font, not " + std::to_string(bounds.height()));
    text.paint(form, bounds.topLeft());
}

void drawOutline(QImage& form, const QRect& bounds)
{
    QPainter painter(&form);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(bounds.adjusted(0, 0, -1, -1));
}

void drawLogo(QImage& form, const QRect& bounds)
{
    const QImage mark = drawBrandMark(bounds.size());
    for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x)
            if (pad::isBlack(mark.pixel(x, y)))
                form.setPixel(bounds.topLeft() + QPoint(x, y), kBlack);
}

// Two pixels thick, to stand beside the bold captions; each stroke clipped to the box.
void drawSmallX(QImage& form, const QRect& bounds)
{
    const int n = std::min(bounds.width(), bounds.height());
    for (int i = 0; i < n; ++i) {
        for (int t = 0; t < 2; ++t) {
            const int down = std::min(i + t, n - 1);
            const int up = std::max(n - 1 - i - t, 0);
            form.setPixel(bounds.left() + down, bounds.top() + i, kBlack);
            form.setPixel(bounds.left() + up, bounds.top() + i, kBlack);
        }
    }
}

// Equal dashes, from end to end; of the allowed lengths, the one whose gaps come out closest to
// it, so dashes and gaps look alike. Gaps differ by at most one pixel, spread evenly.
void drawDashedLine(QImage& form, const Element& element)
{
    const QRect bounds = toQRect(element);
    const int span = bounds.width();
    const int count = PickupFormLayout::kDashCount;
    int dash = 0;
    double bestDifference = 0;
    for (int length = PickupFormLayout::kDashMinLength; length <= PickupFormLayout::kDashMaxLength; ++length) {
        const int gaps = span - count * length;
        const int shortest = gaps / (count - 1);
        const int longest = shortest + (gaps % (count - 1) != 0 ? 1 : 0);
        if (shortest < PickupFormLayout::kDashMinGap || longest > PickupFormLayout::kDashMaxGap)
            continue;
        const double difference = std::abs(double(gaps) / (count - 1) - length);
        if (dash == 0 || difference < bestDifference) {
            dash = length;
            bestDifference = difference;
        }
    }
    if (dash == 0)
        throw std::runtime_error("no dash length fits " + std::to_string(count) + " dashes into " + describe(element));

    const int gaps = span - count * dash;
    int x = bounds.left();
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < dash; ++i)
            form.setPixel(x + i, bounds.top(), kBlack);
        x += dash + gaps * (k + 1) / (count - 1) - gaps * k / (count - 1);
    }
}

void drawElement(QImage& form, const Element& element)
{
    const QRect bounds = toQRect(element);
    switch (element.kind) {
    case Kind::Label:
        drawText(form, element, kLabelPixelSize, false);
        break;
    case Kind::BoldText:
        drawText(form, element, kBoldPixelSize, true);
        break;
    case Kind::Logo:
        drawLogo(form, bounds);
        break;
    case Kind::CheckBox:
    case Kind::Outline:
        drawOutline(form, bounds);
        break;
    case Kind::SmallX:
        drawSmallX(form, bounds);
        break;
    case Kind::DashedLine:
        drawDashedLine(form, element);
        break;
    }
}

// The contract the asset tests hold the committed file to, checked before anything is written.
void checkForm(const QImage& form)
{
    for (const Element& element : PickupFormLayout::kFormElements) {
        if (pad::blackBounds(form, toQRect(element)) != toQRect(element))
            throw std::runtime_error(describe(element) + " does not touch all four of its bounds");
    }
    for (int y = 0; y < form.height(); ++y) {
        for (int x = 0; x < form.width(); ++x) {
            if (!pad::isBlack(form.pixel(x, y)))
                continue;
            bool inside = false;
            for (const Element& element : PickupFormLayout::kFormElements)
                inside = inside || toQRect(element).contains(x, y);
            if (!inside)
                throw std::runtime_error("a black pixel at " + std::to_string(x) + ", " + std::to_string(y)
                                         + " lies outside every element");
        }
    }
}

} // namespace

QImage drawPickupForm()
{
    QImage form(PadScreenLayout::kDisplayWidth, PadScreenLayout::kDisplayHeight, QImage::Format_RGB32);
    form.fill(Qt::white);
    for (const Element& element : PickupFormLayout::kFormElements)
        drawElement(form, element);
    checkForm(form);
    return form;
}

QImage drawXMark()
{
    QImage mark(PadScreenLayout::kXMarkWidth, PadScreenLayout::kXMarkHeight, QImage::Format_RGB32);
    mark.fill(Qt::white);
    // Square on its height; the column to the right stays white.
    const int n = PadScreenLayout::kXMarkHeight;
    for (int i = 0; i < n; ++i) {
        mark.setPixel(i, i, kBlack);
        mark.setPixel(n - 1 - i, i, kBlack);
    }
    return mark;
}

} // namespace assetgen
