#include "vpad/registrationrows.h"

#include "vpad/identity.h"

namespace vpad {

namespace {

// The content aspect's MiscStatus: activate when visible, inside-out, no linking, the client
// site set first, recomposed on resize: a control that lives in place.
constexpr unsigned kOleMiscRecomposeOnResize = 0x1;
constexpr unsigned kOleMiscCantLinkInside = 0x10;
constexpr unsigned kOleMiscInsideOut = 0x80;
constexpr unsigned kOleMiscActivateWhenVisible = 0x100;
constexpr unsigned kOleMiscSetClientSiteFirst = 0x20000;
constexpr unsigned kMiscStatus = kOleMiscActivateWhenVisible | kOleMiscInsideOut | kOleMiscCantLinkInside
                                 | kOleMiscSetClientSiteFirst | kOleMiscRecomposeOnResize;

// Dispinterfaces are marshalled by the system's IDispatch proxy (PSDispatch).
constexpr std::wstring_view kDispatchProxy = L"{00020420-0000-0000-C000-000000000046}";

// The library's flags as widl compiles it: it has a disk image (LIBFLAG_FHASDISKIMAGE), nothing
// restricted, no control library, nothing hidden.
constexpr std::wstring_view kTypeLibraryFlags = L"8";

std::wstring text(std::wstring_view view) { return std::wstring(view); }

std::wstring classes(std::wstring_view below)
{
    std::wstring key(kClassesKey);
    key += L'\\';
    key += below;
    return key;
}

} // namespace

std::vector<RegistrationRow> registrationRows(int bits, std::wstring_view dllPath)
{
    const std::wstring version = std::to_wstring(kTypeLibraryMajor) + L"." + std::to_wstring(kTypeLibraryMinor);
    const std::wstring classKey = classes(L"CLSID\\" + text(kClsid));
    const std::wstring libraryKey = classes(L"TypeLib\\" + text(kTypeLibraryId)) + L"\\" + version;
    const std::wstring description = text(kDescription);
    constexpr RowScope own = RowScope::Own;
    constexpr RowScope shared = RowScope::Shared;

    std::vector<RegistrationRow> rows = {
        {own, classKey, L"", description},
        {own, classKey + L"\\InprocServer32", L"", text(dllPath)},
        {own, classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {own, classKey + L"\\ProgID", L"", text(kVersionedProgId)},
        {own, classKey + L"\\VersionIndependentProgID", L"", text(kProgId)},
        {own, classKey + L"\\TypeLib", L"", text(kTypeLibraryId)},
        {own, classKey + L"\\Version", L"", version},
        {own, classKey + L"\\Control", L"", L""},
        {own, classKey + L"\\Programmable", L"", L""},
        {own, classKey + L"\\MiscStatus", L"", L"0"},
        {own, classKey + L"\\MiscStatus\\1", L"", std::to_wstring(kMiscStatus)},
    };
    for (const auto& [id, name] : {std::pair{kDispatchInterfaceId, kDispatchInterfaceName},
                                   std::pair{kEventInterfaceId, kEventInterfaceName}}) {
        const std::wstring key = classes(L"Interface\\" + text(id));
        rows.push_back({own, key, L"", text(name)});
        rows.push_back({own, key + L"\\ProxyStubClsid", L"", text(kDispatchProxy)});
        rows.push_back({own, key + L"\\ProxyStubClsid32", L"", text(kDispatchProxy)});
        rows.push_back({own, key + L"\\TypeLib", L"", text(kTypeLibraryId)});
        rows.push_back({own, key + L"\\TypeLib", L"Version", version});
    }
    // The library's file for this bitness sits in the shared key beside the other bitness's.
    rows.push_back({own, libraryKey + (bits == 64 ? L"\\0\\win64" : L"\\0\\win32"), L"", text(dllPath)});

    for (const std::wstring_view progId : {kProgId, kVersionedProgId}) {
        rows.push_back({shared, classes(progId), L"", description});
        rows.push_back({shared, classes(progId) + L"\\CLSID", L"", text(kClsid)});
        if (progId == kProgId)
            rows.push_back({shared, classes(progId) + L"\\CurVer", L"", text(kVersionedProgId)});
    }
    rows.push_back({shared, libraryKey, L"", description});
    rows.push_back({shared, libraryKey + L"\\FLAGS", L"", text(kTypeLibraryFlags)});
    return rows;
}

} // namespace vpad
