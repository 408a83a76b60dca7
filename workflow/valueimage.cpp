#include "workflow/valueimage.h"

#include "pad/pixelfont.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

namespace workflow {

namespace {

constexpr const char* kFace = "Arial";
constexpr int kPixelSize = 11;   // 8.25 pt at 96 dpi

// Line breaks become spaces, and so do the other control characters (a tab, a NUL pasted into
// a box): no font has a glyph for them, and which fallback font Qt asks for one, a box or
// nothing, depends on what the process drew before.
QString oneLine(const std::string& value)
{
    QString text = QString::fromUtf8(value.data(), qsizetype(value.size()));
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

} // namespace

QFont ValueImage::font()
{
    return pad::pixelFont(QString::fromLatin1(kFace), kPixelSize, true);
}

ValueImage::ValueImage(const std::string& value, int width, int height)
    : m_image(width, height, QImage::Format_RGB32)
{
    m_image.fill(Qt::white);
    const QString text = oneLine(value);
    if (text.isEmpty())
        return;

    const QFont canvasFont = font();
    const QFontMetrics metrics(canvasFont, &m_image);
    // Laid out once before it is drawn: the first layout of a script that needs a fallback font
    // loads that font partway through, and a combining mark can then land in another font than
    // it does ever after. The picture must not depend on what the process drew before.
    metrics.horizontalAdvance(text);
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(canvasFont);
    painter.setPen(Qt::black);
    // Text past the right edge falls off the image: cut, never shrunk or wrapped.
    painter.drawText(QPoint(0, metrics.ascent()), text);
}

} // namespace workflow
