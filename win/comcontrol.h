#pragma once

#include <string>

struct IUnknown;

namespace win {

// Creates the control registered under a ProgID (UTF-8) as an in-process server in this
// thread's apartment, with CLSIDFromProgID and CoCreateInstance. The caller owns the reference
// returned. A class that answers CLASS_E_NOTLICENSED is created with the licence key its class
// factory gives (IClassFactory2). Throws std::runtime_error naming the ProgID and why: not
// registered, no in-process server of this program's bitness, a licence needed and no key
// given, or the server's own failure.
IUnknown* createInProcessControl(const std::string& progId);

// Throws std::runtime_error unless COM is initialised on this thread as a single-threaded
// apartment, the only apartment a control and its events live in here. what names the part
// that needs it.
void requireSingleThreadedApartment(const std::string& what);

} // namespace win
