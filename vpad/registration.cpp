#include "vpad/registration.h"

#include "vpad/identity.h"
#include "win/registry.h"

#include <oleauto.h>

#include <string>
#include <vector>

namespace vpad {

namespace {

const std::wstring kClasses = L"Software\\Classes\\";

std::wstring text(std::wstring_view view) { return std::wstring(view); }

std::wstring classKey() { return kClasses + L"CLSID\\" + text(kClsid); }
std::wstring typeLibraryKey() { return kClasses + L"TypeLib\\" + text(kTypeLibraryId); }
std::wstring typeLibraryVersion()
{
    return std::to_wstring(kTypeLibraryMajor) + L"." + std::to_wstring(kTypeLibraryMinor);
}
// The type library's file of this bitness, which the other bitness's registration leaves alone.
std::wstring ownPlatformKey()
{
    return typeLibraryKey() + L"\\" + typeLibraryVersion() + (sizeof(void*) == 8 ? L"\\0\\win64" : L"\\0\\win32");
}
std::vector<std::wstring> interfaceKeys()
{
    return {kClasses + L"Interface\\" + text(kDispatchInterfaceId), kClasses + L"Interface\\" + text(kEventInterfaceId)};
}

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

} // namespace

HRESULT registerServer(const std::wstring& modulePath)
{
    if (modulePath.empty())
        return HRESULT_FROM_WIN32(GetLastError());
    ITypeLib* library = nullptr;
    HRESULT result = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, &library);
    if (FAILED(result))
        return result;

    const std::wstring description = text(kDescription);
    const std::wstring clsid = classKey();
    // Bit 0 of MiscStatus for the content aspect: activate when visible, inside-out, no linking,
    // set the client site first, recompose on resize: a control that lives in place.
    const std::wstring miscStatus = std::to_wstring(OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE
                                                    | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_RECOMPOSEONRESIZE);
    const LSTATUS written[] = {
        setValue(clsid, nullptr, description),
        setValue(clsid + L"\\InprocServer32", nullptr, modulePath),
        setValue(clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"),
        setValue(clsid + L"\\ProgID", nullptr, text(kVersionedProgId)),
        setValue(clsid + L"\\VersionIndependentProgID", nullptr, text(kProgId)),
        setValue(clsid + L"\\TypeLib", nullptr, text(kTypeLibraryId)),
        setValue(clsid + L"\\Version", nullptr, typeLibraryVersion()),
        setValue(clsid + L"\\Control", nullptr, L""),
        setValue(clsid + L"\\Programmable", nullptr, L""),
        setValue(clsid + L"\\MiscStatus", nullptr, L"0"),
        setValue(clsid + L"\\MiscStatus\\1", nullptr, miscStatus),
        setValue(kClasses + text(kProgId), nullptr, description),
        setValue(kClasses + text(kProgId) + L"\\CLSID", nullptr, text(kClsid)),
        setValue(kClasses + text(kProgId) + L"\\CurVer", nullptr, text(kVersionedProgId)),
        setValue(kClasses + text(kVersionedProgId), nullptr, description),
        setValue(kClasses + text(kVersionedProgId) + L"\\CLSID", nullptr, text(kClsid)),
    };
    for (const LSTATUS status : written) {
        if (status != ERROR_SUCCESS) {
            result = fromStatus(status);
            break;
        }
    }
    if (SUCCEEDED(result))
        result = RegisterTypeLib(library, std::wstring(modulePath).data(), nullptr);
    library->Release();
    // Half a registration is none: what this call wrote goes again.
    if (FAILED(result))
        unregisterServer();
    return result;
}

HRESULT unregisterServer()
{
    // This bitness's own: its class and its type library's file. Then the rest, unless the
    // other bitness's registration stands and shares the key. Registering the type library
    // writes its interfaces into both views, so where the other bitness stands it keeps its
    // own view's, and where it does not, they go too.
    LSTATUS status = deleteTree(classKey(), kOwnView);
    if (status == ERROR_SUCCESS)
        status = deleteTree(ownPlatformKey(), kOwnView);
    const bool otherStands = otherBitnessRegistered();
    std::vector<std::wstring> rest = interfaceKeys();
    rest.push_back(kClasses + text(kProgId));
    rest.push_back(kClasses + text(kVersionedProgId));
    rest.push_back(typeLibraryKey());
    for (const std::wstring& key : rest) {
        if (status != ERROR_SUCCESS)
            break;
        if (otherStands && sharedWithOtherView(key))
            continue;
        status = deleteTree(key, kOwnView);
        if (status == ERROR_SUCCESS && !otherStands)
            status = deleteTree(key, kOtherView);
    }
    return fromStatus(status);
}

} // namespace vpad
