#pragma once

// The control's DLL as the rest of the control sees it: its module, the path it was loaded
// from, and the type information of its embedded library.

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace vpad {

HINSTANCE moduleHandle();
std::wstring modulePath();
// The type information of the interface or class guid, from the library embedded in the DLL
// (loaded once, never registered by loading).
HRESULT typeInfoOf(REFGUID guid, ITypeInfo** info);

} // namespace vpad
