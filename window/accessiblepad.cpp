#include "window/accessiblepad.h"

#include <QString>
#include <QWidget>

namespace window {

void nameAsPad(QWidget& view)
{
    view.setAccessibleName(QStringLiteral("Signature pad"));
}

void describePad(QWidget& view, const QString& text)
{
    // setAccessibleDescription raises QAccessible::DescriptionChanged itself, also for the text
    // it already has: a second event here would say every change twice.
    if (view.accessibleDescription() != text)
        view.setAccessibleDescription(text);
}

} // namespace window
