#pragma once

// The control's registration, machine-wide (the only classes Wine finds): the rows of
// vpad/registrationrows.h, written in this process's view of the registry. Unregistering removes
// every key registering wrote, except the shared rows while the other bitness's registration
// stands and reads them from the same key.

#include <windows.h>

#include <string>

namespace vpad {

HRESULT registerServer(const std::wstring& modulePath);
HRESULT unregisterServer();

} // namespace vpad
