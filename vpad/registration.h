#pragma once

// The control's registration, machine-wide (the only classes Wine finds): its class, its two
// ProgIDs and its type library with the library's interfaces. On 64-bit Windows a control of
// each bitness is registered in its own view of the registry; the class is per view, while the
// ProgIDs and the type library may be shared between the views. Unregistering removes every key
// registering wrote, except what the other bitness's registration, while it stands, still needs:
// a key both views share.

#include <windows.h>

#include <string>

namespace vpad {

HRESULT registerServer(const std::wstring& modulePath);
HRESULT unregisterServer();

} // namespace vpad
