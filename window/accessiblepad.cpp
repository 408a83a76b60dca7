#include "window/accessiblepad.h"

#include "window/accessiblerole.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

namespace window {

void speakForPad(QWidget& penvox1)
{
    setAccessibleRole(penvox1, QAccessible::Notification);
    penvox1.setAccessibleName(QStringLiteral("Signature pad"));
}

void describePad(QWidget& penvox1, const QString& description)
{
    if (penvox1.accessibleDescription() == description)
        return;
    // setAccessibleDescription raises QAccessible::DescriptionChanged itself (for focused
    // readers); the show is what a reader speaks of the pad.
    penvox1.setAccessibleDescription(description);
    if (!penvox1.isVisible())
        return;
    QAccessibleEvent shown(&penvox1, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace window
