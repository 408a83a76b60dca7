#pragma once

// Writing a COM server's registration: a text value, its key and the key's parents created as
// needed, in this process's view of the registry.

#include <windows.h>

#include <string>

namespace win {

// name null is the key's default value. ERROR_SUCCESS, or the registry's status.
LSTATUS setRegistryText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value);

} // namespace win
