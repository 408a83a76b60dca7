#pragma once

// Which operation of the contract a crossing's Invoke flags ask for, as the double judges them.
//
// Strict (the default): exactly as a late-bound host makes its calls. A read, and a call whose
// answer is used (QueryKeyRegion), come as DISPATCH_METHOD | DISPATCH_PROPERTYGET with a place
// for the result; a call that answers nothing as DISPATCH_METHOD with none; a write as
// DISPATCH_PROPERTYPUT. Anything else is refused, the refusal naming the flags received.
//
// Declared otherwise (kPenvoxDoubleDeclaredOtherwise): as DispInvoke over a type library that
// declares QueryKeyRegion a property read with a parameter and InkCount a method, the rest as
// the contract has them. Flags are taken when they hold the declared kind's bit, and a result is
// filled wherever one is asked for; so a host that sends DISPATCH_METHOD alone for 107, or
// DISPATCH_PROPERTYGET alone for 70, finds no such member.

#include "tests/win/penvoxdouble/contract.h"

#include <string>

namespace penvoxdouble {

struct Binding {
    const Operation* operation;   // null: refused, as DISP_E_MEMBERNOTFOUND, for the reason in why
    std::string why;
};

Binding bindCrossing(int id, unsigned short flags, bool resultAsked, bool declaredOtherwise);

} // namespace penvoxdouble
