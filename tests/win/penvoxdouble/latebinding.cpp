/*
 * Turns an id, Invoke flags and whether a result was asked for into one operation of the contract,
 * or into a refusal with its reason. bindCrossing picks one of two sets of rules: strict compares
 * the flags as a whole, declaredOtherwise tests single bits. Both look operations up with
 * findOperation and keep no state, so the same input gives the same Binding.
 */
#include "tests/win/penvoxdouble/latebinding.h"

#include <windows.h>
#include <oleauto.h>

namespace penvoxdouble {

namespace {

// The number comes first, so bits without a name still show: 3 gives "flags 3 (method|get)", 16
// gives "flags 16 (none)".
std::string flagsText(unsigned short flags)
{
    std::string names;
    const struct {
        unsigned short bit;
        const char* name;
    } kBits[] = {{DISPATCH_METHOD, "method"}, {DISPATCH_PROPERTYGET, "get"}, {DISPATCH_PROPERTYPUT, "put"},
                 {DISPATCH_PROPERTYPUTREF, "putref"}};
    for (const auto& bit : kBits) {
        if (flags & bit.bit)
            names += (names.empty() ? "" : "|") + std::string(bit.name);
    }
    return "flags " + std::to_string(flags) + " (" + (names.empty() ? "none" : names) + ")";
}

Binding refused(unsigned short flags, bool resultAsked, const std::string& why)
{
    return {nullptr, flagsText(flags) + (resultAsked ? " with a result asked for" : " with no result asked for") + ": " + why};
}

Binding strict(int id, unsigned short flags, bool resultAsked)
{
    const Operation* call = findOperation(id, Kind::Call);
    const Operation* get = findOperation(id, Kind::Get);
    // What method|get may reach: the call if it has an answer, otherwise the get. A call without
    // an answer never hides a get of the same id.
    const Operation* answering = call && call->answer ? call : get;
    constexpr unsigned short kUsed = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    // Equality, not a bit test: put combined with another bit falls through to the last refusal.
    if (flags == DISPATCH_PROPERTYPUT) {
        if (const Operation* put = findOperation(id, Kind::Put))
            return {put, {}};
        return refused(flags, resultAsked, "no put with this id");
    }
    if (flags == kUsed) {
        if (!answering)
            return refused(flags, resultAsked, call ? "a call that answers nothing goes as method alone, with no result asked for"
                                                    : "no call or get with this id");
        if (!resultAsked)
            return refused(flags, resultAsked, "a read asks for its result");
        return {answering, {}};
    }
    if (flags == DISPATCH_METHOD) {
        if (call && call->answer)
            return refused(flags, resultAsked, "a call whose answer is used goes as method|get, as a late-bound host makes it");
        if (call && resultAsked)
            return refused(flags, resultAsked, "a call that answers nothing asks for no result");
        if (call)
            return {call, {}};
        return refused(flags, resultAsked, get ? "a read goes as method|get, as a late-bound host makes it" : "no call with this id");
    }
    if (flags == DISPATCH_PROPERTYGET && answering)
        return refused(flags, resultAsked, "a read goes as method|get, as a late-bound host makes it");
    return refused(flags, resultAsked, "not method, method|get or put");
}

Binding declaredOtherwise(int id, unsigned short flags, bool resultAsked)
{
    // A put wins over the other bits, but an id without one goes on to them.
    if (flags & DISPATCH_PROPERTYPUT) {
        if (const Operation* put = findOperation(id, Kind::Put))
            return {put, {}};
    }
    // 107 is declared a property read with a parameter, 70 a method.
    const Operation* call = findOperation(id, Kind::Call);
    const Operation* get = findOperation(id, Kind::Get);
    const bool isQuery = id == int(Id::QueryKeyRegion);
    const bool isInkCount = id == int(Id::InkCount);
    // The two ids swap sides here. For QueryKeyRegion flags 1 are refused, while 2 or 3 bind its
    // call; for InkCount 2 is refused, while 1 or 3 bind its get. The Binding keeps the contract's
    // own kind.
    const Operation* asMethod = isQuery ? nullptr : isInkCount ? get : call;
    const Operation* asProperty = isQuery ? call : isInkCount ? nullptr : get;
    if ((flags & DISPATCH_METHOD) && asMethod)
        return {asMethod, {}};
    if ((flags & DISPATCH_PROPERTYGET) && asProperty)
        return {asProperty, {}};
    if (asMethod || asProperty) {
        return refused(flags, resultAsked, std::string("the type library declares this id a ") + (asMethod ? "method" : "property read")
                                               + ", and these flags do not hold its bit");
    }
    return refused(flags, resultAsked, "no member with this id");
}

} // namespace

Binding bindCrossing(int id, unsigned short flags, bool resultAsked, bool otherwise)
{
    return otherwise ? declaredOtherwise(id, flags, resultAsked) : strict(id, flags, resultAsked);
}

} // namespace penvoxdouble
