#include "window/accessiblerole.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace window {

namespace {

constexpr const char* kRoleProperty = "window_accessibleRole";

// Asked for every object's interface, class by class from the most derived: only the widgets
// given a role get one here; every other goes on to Qt's own.
QAccessibleInterface* roleFactory(const QString& /*className*/, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    static_cast<void>(installed);
    widget.setProperty(kRoleProperty, int(role));
    // An interface Qt made already (for an event raised while the widget was built, such as its
    // title being set) has the class's role: it goes, and the next one asked for has this role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace window
