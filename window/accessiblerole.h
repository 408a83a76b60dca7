#pragma once

#include <QAccessible>

class QWidget;

namespace window {

// Gives a widget the accessible role it has for its users, where Qt's own for its class is not
// it: Qt makes a plain top-level QWidget a client (a filler to AT-SPI), not a window. Works
// through an accessible factory installed with the first call. Call before the widget is shown:
// an interface Qt made before is replaced, which a screen reader that already holds it would miss.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);

} // namespace window
