// The yardstick: a window with the same controls as the operator window and no logic (no
// assets, no pad model, no start-up calls), ended at the first paint.
#include "bench/window/firstpaint.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

QFont arialBold(int pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

// The boxes' own font is part of the control: the operator window's boxes are drawn at 11 px.
QComboBox* box(QWidget* parent, QRect geometry, const QStringList& entries)
{
    auto* b = new QComboBox(parent);
    b->setGeometry(geometry);
    b->setFont(arialBold(11));
    b->setEditable(true);
    b->addItems(entries);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Brenlow Velnor Demo"));
    window.setFixedSize(510, 245);
    window.setFont(arialBold(13));
    (new QLabel(QStringLiteral("Customer Name"), &window))->setGeometry(16, 8, 113, 17);
    (new QLabel(QStringLiteral("Prescription #"), &window))->setGeometry(216, 8, 97, 17);
    (new QLabel(QStringLiteral("Insurance Provider"), &window))->setGeometry(376, 8, 129, 17);
    box(&window, {16, 24, 129, 22}, {"John Doe", "Jane Doe", "Carl Ostby", "Mira Kessel", "Dan Pellor", "Livia Marchand"});
    box(&window, {216, 24, 89, 22}, {"123456789", "112233445", "998877665", "987654321", "555555555", "110011001"});
    box(&window, {376, 24, 129, 22}, {"XYZ Insurance", "CBA Group", "ZZZ Insurance"});
    auto* padArea = new QWidget(&window);
    padArea->setGeometry(16, 56, 273, 161);
    (new QPushButton(QStringLiteral("B E G I N    D E M O"), &window))->setGeometry(304, 120, 201, 25);
    for (const QRect r : {QRect(344, 152, 113, 17), QRect(344, 176, 65, 17), QRect(344, 200, 84, 17),
                          QRect(360, 64, 107, 32), QRect(16, 256, 320, 240), QRect(440, 208, 14, 13)}) {
        auto* hidden = new QLabel(&window);
        hidden->setGeometry(r);
        hidden->hide();
    }
    FirstPaintExit exitOnPaint;
    window.installEventFilter(&exitOnPaint);
    window.show();
    return app.exec();
}
