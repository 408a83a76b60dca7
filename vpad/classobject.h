#pragma once

// The control's class object, and the count that decides when the DLL may go.

#include <windows.h>

namespace vpad {

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** object);
// No object, class object and lock is left (vpad/qthost.h).
bool canUnloadNow();

} // namespace vpad
