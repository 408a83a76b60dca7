#pragma once

#include "win/controlregistration.h"

#include <optional>
#include <string>

struct IUnknown;

namespace win {

// A pad control found registered under its ProgID, as this program's COM finds it and as the
// registry reads in both views: what createInProcessControl creates.
struct RegisteredControl {
    std::string progId;                 // UTF-8, as it was asked for
    std::string clsid;                  // "{...}", the class COM found for the ProgID
    ControlRegistration registration;   // what the registry holds of it
};

// The one answer to "which control is registered as progId" (UTF-8). Nothing only when no such
// ProgID is registered anywhere: COM knows none, and neither view of the registry holds a key of
// its name, per user or machine-wide; only then may a program do without the control. Every
// other failure throws std::runtime_error, one message naming the ProgID and the reason: a
// ProgID that is no name, a registration COM cannot read (with the system's reason), one for
// the other bitness only (naming otherBitnessPackage, "the 32-bit package, NAME", as what to
// use instead; left empty, a program of that bitness), one whose in-process server is not there.
std::optional<RegisteredControl> findRegisteredControl(const std::string& progId,
                                                       const std::string& otherBitnessPackage = {});

// Creates the control as an in-process server in this thread's apartment (CoCreateInstance).
// The caller owns the reference returned. A class that answers CLASS_E_NOTLICENSED is created
// with the licence key its class factory gives (IClassFactory2). Throws std::runtime_error naming
// the ProgID and why: a class with no in-process server registered, a licence needed and no key
// given, or the server's own failure.
IUnknown* createInProcessControl(const RegisteredControl& control);

// The same for a ProgID found by findRegisteredControl; one registered nowhere is said so.
IUnknown* createInProcessControl(const std::string& progId);

// Throws std::runtime_error unless COM is initialised on this thread as a single-threaded
// apartment, the only apartment a control and its events live in here. what names the part
// that needs it.
void requireSingleThreadedApartment(const std::string& what);

} // namespace win
