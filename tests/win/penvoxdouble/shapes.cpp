/*
 * Builds, in memory, a type library with two coclasses whose default event source is a plain
 * custom interface or a dual one instead of a dispinterface. The first call to shapeClassInfo
 * builds both, and later calls answer from the same static result. For each class an events
 * interface is made first, then a coclass that refers to it as its source. A failed step leaves a
 * null pointer that passes through to the caller, so callers must be ready for null.
 */
#include "tests/win/penvoxdouble/shapes.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace penvoxdouble {

// {6E0C7C35-52D6-4D8B-9E2A-0B67A1C4D3E1}
const GUID kCustomEventsIid = {0x6e0c7c35, 0x52d6, 0x4d8b, {0x9e, 0x2a, 0x0b, 0x67, 0xa1, 0xc4, 0xd3, 0xe1}};
// {B3F1A7D2-8C44-4E0B-A5D9-6F2E1C0B9A47}
const GUID kDualEventsIid = {0xb3f1a7d2, 0x8c44, 0x4e0b, {0xa5, 0xd9, 0x6f, 0x2e, 0x1c, 0x0b, 0x9a, 0x47}};

namespace {

// {5A1E6C0B-2D3F-4B7A-9C81-7E4D2F6A0B13}
const GUID kLibraryId = {0x5a1e6c0b, 0x2d3f, 0x4b7a, {0x9c, 0x81, 0x7e, 0x4d, 0x2f, 0x6a, 0x0b, 0x13}};
// {C7E2D4A9-1B6F-4F3E-8D05-3A9B7E6C1F24}, {C7E2D4A9-1B6F-4F3E-8D05-3A9B7E6C1F25}
const GUID kCustomClassId = {0xc7e2d4a9, 0x1b6f, 0x4f3e, {0x8d, 0x05, 0x3a, 0x9b, 0x7e, 0x6c, 0x1f, 0x24}};
const GUID kDualClassId = {0xc7e2d4a9, 0x1b6f, 0x4f3e, {0x8d, 0x05, 0x3a, 0x9b, 0x7e, 0x6c, 0x1f, 0x25}};

constexpr int kEvents = 13;

// An interface of the thirteen events, dispids as the double's dispinterface has them.
ComPtr<ICreateTypeInfo> addEvents(ICreateTypeLib2* library, const wchar_t* name, const GUID& iid, bool dual)
{
    ComPtr<ICreateTypeInfo> info;
    if (FAILED(library->CreateTypeInfo(const_cast<LPOLESTR>(name), TKIND_INTERFACE, &info)) || FAILED(info->SetGuid(iid)))
        return nullptr;
    info->SetTypeFlags(dual ? TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION : 0);
    for (int i = 0; i < kEvents; ++i) {
        FUNCDESC function{};
        // The dual ids run downwards in steps of 7: i = 0 gives 0x100 + 84 = 0x154 and i = 12
        // gives 0x100. The custom ones count up from 0x60000000.
        function.memid = dual ? 0x100 + 7 * (12 - i) : 0x60000000 + i;
        function.funckind = FUNC_PUREVIRTUAL;
        function.invkind = INVOKE_FUNC;
        function.callconv = CC_STDCALL;
        function.elemdescFunc.tdesc.vt = VT_HRESULT;
        if (FAILED(info->AddFuncDesc(UINT(i), &function)))
            return nullptr;
    }
    return info;
}

// Null events, from a failed addEvents, end here before a coclass is created. The interface is
// queried for ITypeInfo because AddRefTypeInfo takes that, and the reference it yields becomes
// implemented type 0, flagged as default source.
ComPtr<ITypeInfo> addClass(ICreateTypeLib2* library, const wchar_t* name, const GUID& clsid, ICreateTypeInfo* events)
{
    ComPtr<ICreateTypeInfo> created;
    ComPtr<ITypeInfo> source;
    HREFTYPE reference = 0;
    if (!events || FAILED(library->CreateTypeInfo(const_cast<LPOLESTR>(name), TKIND_COCLASS, &created)) || FAILED(created->SetGuid(clsid))
        || FAILED(events->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(source.GetAddressOf())))
        || FAILED(created->AddRefTypeInfo(source.Get(), &reference)) || FAILED(created->AddImplType(0, reference))
        || FAILED(created->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)))
        return nullptr;
    ComPtr<ITypeInfo> coclass;
    created.As(&coclass);
    return coclass;
}

// Members are destroyed in reverse order, so the library is released after both classes.
struct Shapes {
    ComPtr<ICreateTypeLib2> library;   // keeps the type information alive
    ComPtr<ITypeInfo> customClass;
    ComPtr<ITypeInfo> dualClass;
};

Shapes makeShapes()
{
    Shapes shapes;
    // The library's platform follows the pointer size of this build. Nothing calls SaveAllChanges,
    // so the name given here produces no file.
    if (FAILED(CreateTypeLib2(sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32, L"penvoxshapes.tlb", &shapes.library)))
        return shapes;
    shapes.library->SetGuid(kLibraryId);
    shapes.library->SetName(const_cast<LPOLESTR>(L"PENVOXShapesLib"));
    // The temporary ComPtr from addEvents lives until the end of the full statement, so the raw
    // pointer stays valid throughout addClass.
    shapes.customClass = addClass(shapes.library.Get(), L"PenvoxCustomEventsControl", kCustomClassId,
                                  addEvents(shapes.library.Get(), L"IPenvoxCustomEvents", kCustomEventsIid, false).Get());
    shapes.dualClass = addClass(shapes.library.Get(), L"PenvoxDualEventsControl", kDualClassId,
                                addEvents(shapes.library.Get(), L"IPenvoxDualEvents", kDualEventsIid, true).Get());
    return shapes;
}

} // namespace

ITypeInfo* shapeClassInfo(const GUID& events)
{
    // Initialised once, even with concurrent first callers; a failed build is kept too and not
    // retried.
    static const Shapes shapes = makeShapes();
    ITypeInfo* info = events == kCustomEventsIid ? shapes.customClass.Get() : events == kDualEventsIid ? shapes.dualClass.Get() : nullptr;
    // The caller receives its own reference and must release it; the static keeps another. An
    // unknown GUID gives null.
    if (info)
        info->AddRef();
    return info;
}

} // namespace penvoxdouble
