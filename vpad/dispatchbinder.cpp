#include "vpad/dispatchbinder.h"

#include "win/comerror.h"
#include "win/comvalue.h"
#include "win/variantconversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vpad {

namespace {

constexpr UINT kPutValueSlot = 0;

pad::InvokeKind seamKind(INVOKEKIND kind)
{
    return kind == INVOKE_FUNC ? pad::InvokeKind::Call : kind == INVOKE_PROPERTYGET ? pad::InvokeKind::Get : pad::InvokeKind::Put;
}

// The log's words for a failed coercion: the same on every system, which words its texts its own way.
std::string coercionFailure(HRESULT hr)
{
    switch (hr) {
    case DISP_E_OVERFLOW: return "overflow";
    case DISP_E_TYPEMISMATCH: return "type mismatch";
    default: return win::describeHResult(hr);
    }
}

// The member a crossing binds to: its memid, and a kind the flags allow.
const Member* bind(std::span<const Member> members, DISPID id, WORD flags)
{
    const auto found = std::find_if(members.begin(), members.end(),
                                    [&](const Member& member) { return member.memid == id && (WORD(member.kind) & flags); });
    return found == members.end() ? nullptr : &*found;
}

bool knows(std::span<const Member> members, DISPID id)
{
    return std::any_of(members.begin(), members.end(), [id](const Member& m) { return m.memid == id; });
}

// A reference VariantCopyInd would follow to null: the outer one, or the one a VARIANT it
// points to holds. The system does not check (Wine's faults on either).
bool pointsNowhere(const VARIANT& given)
{
    if (!V_BYREF(&given))
        return true;
    if ((V_VT(&given) & VT_TYPEMASK) != VT_VARIANT)
        return false;
    const VARIANT& inner = *V_VARIANTREF(&given);
    return (V_VT(&inner) & VT_BYREF) && !V_BYREF(&inner);
}

// Argument `position` (in call order), found at rgvarg[slot], by reference dereferenced and
// coerced to its declared type.
std::optional<Refusal> coerce(const VARIANT& given, UINT slot, VARTYPE type, std::size_t position, pad::Value& out)
{
    const auto refused = [&](HRESULT hr, const std::string& why) {
        return Refusal{hr, "argument " + std::to_string(position + 1) + " " + why, slot};
    };
    if (V_VT(&given) == VT_ERROR && V_ERROR(&given) == DISP_E_PARAMNOTFOUND)
        return refused(DISP_E_PARAMNOTOPTIONAL, "is missing");
    win::Variant direct;
    const VARIANT* source = &given;
    if (V_VT(&given) & VT_BYREF) {
        if (pointsNowhere(given))
            return refused(E_INVALIDARG, "cannot be dereferenced: " + win::describeHResult(E_INVALIDARG));
        const HRESULT hr = VariantCopyInd(direct.get(), const_cast<VARIANT*>(&given));
        if (FAILED(hr))
            return refused(hr, "cannot be dereferenced: " + win::describeHResult(hr));
        source = direct.get();
    }
    // Of its declared type already, it is read as it is: a text is not copied once more.
    win::Variant coerced;
    const VARIANT* value = source;
    if (V_VT(source) != type) {
        const HRESULT hr = VariantChangeType(coerced.get(), const_cast<VARIANT*>(source), 0, type);
        if (FAILED(hr)) {
            return refused(hr, "does not convert from " + varTypeWords(V_VT(source)) + " to " + varTypeWords(type) + " ("
                                   + coercionFailure(hr) + ")");
        }
        value = coerced.get();
    }
    switch (type) {
    case VT_I2: out = std::int16_t(V_I2(value)); break;
    case VT_I4: out = std::int32_t(V_I4(value)); break;
    case VT_BSTR: out = win::utf16ToWtf8(win::bstrView(V_BSTR(value))); break;
    default: return refused(DISP_E_TYPEMISMATCH, "is declared as " + varTypeWords(type) + ", which the pad has no value for");
    }
    return std::nullopt;
}

} // namespace

Binding bindCall(std::span<const Member> members, DISPID id, WORD flags, const DISPPARAMS* params)
{
    if (!params)
        return Refusal{E_INVALIDARG, "no DISPPARAMS", std::nullopt};
    const Member* member = bind(members, id, flags);
    if (!member) {
        return Refusal{DISP_E_MEMBERNOTFOUND,
                       knows(members, id) ? "member " + std::to_string(id) + " is not invoked as " + invokeFlagsWords(flags)
                                          : "no member with dispatch id " + std::to_string(id),
                       std::nullopt};
    }
    const std::string name(member->row->name);
    if (member->kind == INVOKE_PROPERTYPUT) {
        // puArgErr names the parameter not found, here the value: a put's last argument, which
        // rgvarg holds first (and where the named value stands, named arguments coming first).
        // Slot 0, whether the value came unnamed, named otherwise, or not at all.
        if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return Refusal{DISP_E_PARAMNOTFOUND, "a property put names its value DISPID_PROPERTYPUT", kPutValueSlot};
    } else if (params->cNamedArgs != 0) {
        return Refusal{DISP_E_NONAMEDARGS, name + " takes no named arguments", std::nullopt};
    }
    const std::size_t count = member->parameters.size();
    if (params->cArgs != count) {
        return Refusal{params->cArgs > count ? DISP_E_BADPARAMCOUNT : DISP_E_PARAMNOTOPTIONAL,
                       std::to_string(params->cArgs) + " arguments, where " + name + " takes " + std::to_string(count), std::nullopt};
    }
    if (count > 0 && !params->rgvarg)
        return Refusal{E_INVALIDARG, "no rgvarg", std::nullopt};

    BoundCall bound{member, seamKind(member->kind), pad::Args(count)};
    for (std::size_t i = 0; i < count; ++i) {
        const UINT slot = UINT(count - 1 - i);   // rgvarg holds the last argument first
        if (std::optional<Refusal> refusal = coerce(params->rgvarg[slot], slot, member->parameters[i], i, bound.args[i]))
            return std::move(*refusal);
    }
    return bound;
}

std::string varTypeWords(VARTYPE type)
{
    std::string name = win::varTypeName(type);
    for (std::size_t at = name.find("VT_"); at != std::string::npos; at = name.find("VT_", at))
        name.erase(at, 3);
    return name;
}

std::string invokeFlagsWords(WORD flags)
{
    static const struct {
        WORD flag;
        const char* name;
    } kNames[] = {
        {DISPATCH_METHOD, "METHOD"},
        {DISPATCH_PROPERTYGET, "PROPERTYGET"},
        {DISPATCH_PROPERTYPUT, "PROPERTYPUT"},
        {DISPATCH_PROPERTYPUTREF, "PROPERTYPUTREF"},
    };
    std::string text;
    WORD rest = flags;
    for (const auto& entry : kNames) {
        if (flags & entry.flag) {
            text += text.empty() ? "" : "|";
            text += entry.name;
            rest &= WORD(~entry.flag);
        }
    }
    if (rest) {
        char bits[8];
        std::snprintf(bits, sizeof bits, "0x%x", unsigned(rest));
        text += text.empty() ? "" : "|";
        text += bits;
    }
    return text.empty() ? "0" : text;
}

} // namespace vpad
