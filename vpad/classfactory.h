#pragma once

// The control's class factory and the count that decides when the DLL may go.

#include <windows.h>

namespace vpad {

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** object);
// No object and no lock is left.
bool canUnloadNow();

} // namespace vpad
