#pragma once

class QString;
class QWidget;

namespace window {

// The pad as a screen reader meets it: one object speaks for it, Penvox1, named "Signature pad"
// and described by what the program last put on the pad (workflow::PadDescription). Its role is
// a notification's, and each new description shows it anew: what Orca speaks of an object that
// has no focus (the pad takes none) is a notification being shown, "notification Signature pad."
// then the description; it says nothing of a changed description. Other views of the pad stay
// quiet, so a screen is said once. Call speakForPad before the widget is shown.
void speakForPad(QWidget& penvox1);
// Sets the description and says it, only when its text changes: once a screen, never an ink point.
void describePad(QWidget& penvox1, const QString& description);

} // namespace window
