#pragma once

// Where a control is registered, read straight from the registry in both of its views. 64-bit
// Windows keeps the classes of 32-bit programs apart (WOW6432Node), and COM in a program sees
// only its own bitness's view: a 32-bit control registered by its installer is invisible to a
// 64-bit program, which would otherwise take the control for missing. Reading both views lets
// the program say what is wrong (the other bitness, or a registration whose server file is
// gone) instead of falling back to something else in silence.

#include <optional>
#include <string>

namespace win {

// The ProgID's registration in one view of the registry.
struct ViewRegistration {
    bool progIdKnown = false;                    // a key of the ProgID's name is in this view
    bool classKnown = false;                     // the ProgID (or its CurVer) names a CLSID in this view
    std::string clsid;                           // "{...}" named in this view or, failing that, the other

    // InprocServer32's file (UTF-8), unquoted and expanded as that view's programs expand it;
    // none when it names no file.
    std::optional<std::string> inProcessServer;
    bool serverFileExists = false;               // that file is there, as that view's programs see it
};

struct ControlRegistration {
    int programBits = 0;              // this program's bitness: 32 or 64
    ViewRegistration ours;            // the view this program's COM reads
    bool otherViewExists = false;     // false on 32-bit Windows, which has one view
    ViewRegistration other;           // the other bitness's view, when it exists

    // No key of the ProgID's name in either view, per user or machine-wide.
    bool progIdNowhere() const { return !ours.progIdKnown && !(otherViewExists && other.progIdKnown); }
};

// Reads the ProgID's registration (per user, then machine-wide, as COM does) in both views.
// Throws std::runtime_error only for a ProgID that is not valid UTF-8 or is empty.
ControlRegistration lookUpRegistration(const std::string& progId);

// 32 or 64.
int programBits();

} // namespace win
