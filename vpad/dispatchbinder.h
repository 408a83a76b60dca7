#pragma once

// The virtual pad's late binding, as the system's type-library dispatch would do it: a call's
// DISPID and flags bind to one member of the dispatch interface, its named arguments and count
// are checked, and each argument (by reference or not) is coerced to the member's declared
// VARTYPE. What comes out is the member with the pad's arguments, in call order, or a refusal
// with the HRESULT a host gets, the reason the call log writes, and the rgvarg slot at fault.
// A pure function of its inputs: it calls no control and reads no type library, so the
// members are data (the control reads them from its type information once).
//
// For COM code only: the system's headers come with it.

#include "pad/dispatchtarget.h"
#include "pad/padcontract.h"

#include <windows.h>
#include <oaidl.h>

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vpad {

// A member of the dispatch interface as its type information declares it.
struct Member {
    DISPID memid = 0;
    INVOKEKIND kind = INVOKE_FUNC;
    std::vector<VARTYPE> parameters;   // in call order
    VARTYPE answer = VT_VOID;
    const pad::ContractRow* row = nullptr;   // the contract's row for memid; never null in a binding
};

// Why a crossing was turned away before the device saw it.
struct Refusal {
    HRESULT hr;
    std::string message;
    // The index into rgvarg of the argument at fault (for IDispatch::Invoke's puArgErr), where
    // the refusal is about one argument.
    std::optional<UINT> argErr;
};

struct BoundCall {
    const Member* member;   // one of the members given
    pad::InvokeKind kind;   // the member's, as the pad seam names it
    pad::Args args;         // in call order, each of its declared type
};

using Binding = std::variant<BoundCall, Refusal>;

// Binds a call to one of members. A member binds when its memid is id and its kind is among
// flags (a method's result read with METHOD|PROPERTYGET binds as a call, a property read so
// binds as a get). A property put names its value DISPID_PROPERTYPUT, the one named argument;
// nothing else takes named arguments. Never throws but std::bad_alloc.
Binding bindCall(std::span<const Member> members, DISPID id, WORD flags, const DISPPARAMS* params);

// A VARTYPE's name without its VT_ prefixes: "I2", "BYREF|VARIANT".
std::string varTypeWords(VARTYPE type);
// Invoke's flags by name, "METHOD|PROPERTYGET"; bits without a name in hex, "0" for none.
std::string invokeFlagsWords(WORD flags);

} // namespace vpad
