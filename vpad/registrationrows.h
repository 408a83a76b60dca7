#pragma once

// The control's registration as data: every key and value its DllRegisterServer writes under
// HKEY_LOCAL_MACHINE, for a bitness and the DLL's path. The DLL writes and removes these rows;
// the installer's registry rows are generated from them, so the two cannot drift apart.
// Standard library only: the installer fragment's generator runs on the build machine.
//
// On 64-bit Windows each bitness has its own view of the registry for classes and interfaces,
// while ProgIDs and type libraries live in keys both views share. Each row says which of the
// two registrations' it is: this bitness's alone, or written alike by both (and so needed while
// either stands).

#include <string>
#include <string_view>
#include <vector>

namespace vpad {

enum class RowScope {
    Own,      // this bitness's: its class, its interfaces, its type library's file
    Shared,   // the same for both bitnesses: the ProgIDs, the type library's version key
};

struct RegistrationRow {
    RowScope scope;
    std::wstring key;     // below HKEY_LOCAL_MACHINE
    std::wstring name;    // empty for the key's default value
    std::wstring value;   // a REG_SZ text
};

// The rows in the order DllRegisterServer writes them, for a DLL of this
// bitness (32 or 64).
std::vector<RegistrationRow> registrationRows(int bits, std::wstring_view dllPath);

// The folder under which every row's key lies.
inline constexpr std::wstring_view kClassesKey = L"Software\\Classes";

} // namespace vpad
