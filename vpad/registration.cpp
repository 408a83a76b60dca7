#include "vpad/registration.h"

#include "vpad/registrationrows.h"
#include "win/registry.h"

#include <oleauto.h>

#include <string>
#include <vector>

namespace vpad {

namespace {

constexpr int kBits = sizeof(void*) == 8 ? 64 : 32;
const std::wstring kClasses = std::wstring(kClassesKey) + L"\\";

// The class key's, the first row.
std::wstring classKey() { return registrationRows(kBits, L"").front().key; }

// The other bitness's view of the registry from this process (on 32-bit Windows there is one
// view, which both flags open).
constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
constexpr REGSAM kOwnView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

LSTATUS setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    return win::setRegistryText(HKEY_LOCAL_MACHINE, key, name, value);
}

bool existsIn(const std::wstring& key, REGSAM view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// Whether the other bitness has the control registered, in its own view. On 32-bit Windows
// both flags open the one view, where this bitness's class is already gone when this is asked.
bool otherBitnessRegistered() { return existsIn(classKey() + L"\\InprocServer32", kOtherView); }

// The first name below Software\Classes: the family a key belongs to (CLSID, Interface, a ProgID).
std::wstring familyOf(const std::wstring& key)
{
    const std::wstring below = key.substr(kClasses.size());
    return below.substr(0, below.find(L'\\'));
}

// Whether a key is one key in both views: a value written through this process's view is read
// through the other's. Which keys Windows shares (and Wine does) is not ours to know in advance.
bool sharedWithOtherView(const std::wstring& key)
{
    HKEY own = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &own) != ERROR_SUCCESS)
        return false;
    constexpr wchar_t kProbe[] = L"PickupDemo.ViewProbe";
    const DWORD mark = GetCurrentProcessId();
    bool shared = false;
    if (RegSetValueExW(own, kProbe, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mark), sizeof mark) == ERROR_SUCCESS) {
        HKEY other = nullptr;
        const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | kOtherView, &other);
        if (opened == ERROR_SUCCESS) {
            DWORD seen = 0;
            DWORD size = sizeof seen;
            shared = RegQueryValueExW(other, kProbe, nullptr, nullptr, reinterpret_cast<BYTE*>(&seen), &size) == ERROR_SUCCESS
                     && seen == mark;
            RegCloseKey(other);
        } else if (opened == ERROR_FILE_NOT_FOUND && sizeof(void*) == 8) {
            // Wine 8 opens no shared key through the 32-bit view from a 64-bit process (it looks
            // under Wow6432Node alone). A family the 32-bit view keeps apart has its folder
            // there; a key of any other family is the one the 32-bit view reads.
            shared = !existsIn(kClasses + L"Wow6432Node\\" + familyOf(key), KEY_WOW64_64KEY);
        }
        RegDeleteValueW(own, kProbe);
    }
    RegCloseKey(own);
    return shared;
}

// The key with everything under it, in one view; a key that is not there is gone already.
LSTATUS deleteTree(const std::wstring& key, REGSAM view)
{
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE
                                   | KEY_SET_VALUE | view, &opened);
    if (status == ERROR_SUCCESS) {
        status = RegDeleteTreeW(opened, nullptr);
        RegCloseKey(opened);
        if (status == ERROR_SUCCESS)
            status = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
    }
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

HRESULT fromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Whether a key has neither values nor subkeys.
bool isEmpty(const std::wstring& key, REGSAM view)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 0, values = 0;
    const LSTATUS status = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// The keys a row's key made on the way, emptied: those below the family (CLSID, TypeLib, ...),
// deepest first, until one still holds something.
LSTATUS removeEmptyParents(std::wstring key, REGSAM view)
{
    for (std::size_t cut = key.rfind(L'\\'); cut != std::wstring::npos && cut > kClasses.size(); cut = key.rfind(L'\\')) {
        key.resize(cut);
        if (key.find(L'\\', kClasses.size()) == std::wstring::npos || !isEmpty(key, view))
            break;
        if (const LSTATUS status = deleteTree(key, view); status != ERROR_SUCCESS)
            return status;
    }
    return ERROR_SUCCESS;
}

} // namespace

HRESULT registerServer(const std::wstring& modulePath)
{
    if (modulePath.empty())
        return HRESULT_FROM_WIN32(GetLastError());
    // A DLL without its type library registers nothing: the rows name a library it must hold.
    ITypeLib* library = nullptr;
    HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
    if (FAILED(result))
        return result;
    library->Release();

    for (const RegistrationRow& row : registrationRows(kBits, modulePath)) {
        const LSTATUS status = setValue(row.key, row.name.empty() ? nullptr : row.name.c_str(), row.value);
        if (status != ERROR_SUCCESS) {
            result = fromStatus(status);
            break;
        }
    }
    // Half a registration is none: what this call wrote goes again.
    if (FAILED(result))
        unregisterServer();
    return result;
}

HRESULT unregisterServer()
{
    // This bitness's rows first: on 32-bit Windows the other view is this one, where the class
    // must be gone before asking whether the other bitness's stands. The shared rows go too,
    // unless that registration stands and reads them from the same key. Then the keys the
    // rows' keys made, once empty.
    const std::vector<RegistrationRow> rows = registrationRows(kBits, L"");
    LSTATUS status = ERROR_SUCCESS;
    for (const RowScope scope : {RowScope::Own, RowScope::Shared}) {
        const bool otherStands = scope == RowScope::Shared && otherBitnessRegistered();
        for (const RegistrationRow& row : rows) {
            if (row.scope != scope || status != ERROR_SUCCESS)
                continue;
            if (otherStands && sharedWithOtherView(row.key))
                continue;
            status = deleteTree(row.key, kOwnView);
        }
    }
    for (auto row = rows.rbegin(); row != rows.rend() && status == ERROR_SUCCESS; ++row)
        status = removeEmptyParents(row->key, kOwnView);
    return fromStatus(status);
}

} // namespace vpad
