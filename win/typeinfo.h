#pragma once

// Reading type information: the attributes of a type, and its functions in their order, each
// FUNCDESC released after its visit however the visit ends. For COM code only.

#include <windows.h>
#include <oaidl.h>

#include <optional>

namespace win {

// What the program reads of a TYPEATTR; nothing when the type information cannot give it.
struct TypeAttributes {
    TYPEKIND kind;
    WORD flags;
    WORD functions;
};

inline std::optional<TypeAttributes> typeAttributes(ITypeInfo& info)
{
    TYPEATTR* attributes = nullptr;
    if (FAILED(info.GetTypeAttr(&attributes)) || !attributes)
        return std::nullopt;
    const TypeAttributes read{attributes->typekind, attributes->wTypeFlags, attributes->cFuncs};
    info.ReleaseTypeAttr(attributes);
    return read;
}

// Calls visit(const FUNCDESC&) for each function of info, in order. The first failure of the
// type information stops the walk and is returned.
template <class Visit>
HRESULT forEachFunction(ITypeInfo& info, Visit&& visit)
{
    const std::optional<TypeAttributes> attributes = typeAttributes(info);
    if (!attributes)
        return E_FAIL;
    for (UINT i = 0; i < attributes->functions; ++i) {
        FUNCDESC* function = nullptr;
        const HRESULT hr = info.GetFuncDesc(i, &function);
        if (FAILED(hr))
            return hr;
        struct Release {
            ITypeInfo& info;
            FUNCDESC* function;
            ~Release() { info.ReleaseFuncDesc(function); }
        } const release{info, function};
        visit(*function);
    }
    return S_OK;
}

} // namespace win
