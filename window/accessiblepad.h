#pragma once

class QString;
class QWidget;

namespace window {

// The pad's widgets as a screen reader meets them: named "Signature pad", described by what the
// program last put on the pad (workflow::PadDescription). The description is set only when its
// text changes, so the accessibility event that says so goes out once a screen, never per ink
// point.
void nameAsPad(QWidget& view);
void describePad(QWidget& view, const QString& description);

} // namespace window
