// The virtual pad's late binding as a table: members as its type information declares them,
// calls as a host lays out their DISPPARAMS, and what each binds to or why it is refused.
#include "vpad/dispatchbinder.h"

#include "pad/tracetext.h"
#include "win/comerror.h"
#include "win/comvalue.h"

#include <gtest/gtest.h>

#undef DrawText   // <windows.h>'s, beside the contract's operation

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <variant>
#include <vector>

using pad::Args;
using pad::InvokeKind;
using pad::Operation;
using vpad::Binding;
using vpad::BoundCall;
using vpad::Member;
using vpad::Refusal;

namespace {

Member member(Operation operation, INVOKEKIND kind, std::vector<VARTYPE> parameters, VARTYPE answer = VT_VOID)
{
    const pad::ContractRow& row = pad::contractRow(operation);
    return Member{row.id, kind, std::move(parameters), answer, &row};
}

// A slice of the control's interface: a call with an answer, a call of eight, a property read
// and written, a property only written, a call of none, and a property declared with a type the
// pad has no value for.
const std::vector<Member> kMembers = {
    member(Operation::QueryKeyRegion, INVOKE_FUNC, {VT_I2}, VT_I2),
    member(Operation::DrawText, INVOKE_FUNC, {VT_I2, VT_I2, VT_I2, VT_I2, VT_I2, VT_I2, VT_I2, VT_BSTR}),
    member(Operation::SignatureData, INVOKE_PROPERTYGET, {}, VT_BSTR),
    member(Operation::SignatureData, INVOKE_PROPERTYPUT, {VT_BSTR}),
    member(Operation::PadActive, INVOKE_PROPERTYPUT, {VT_I2}),
    member(Operation::ClearInk, INVOKE_FUNC, {}),
    member(Operation::SignatureOption, INVOKE_PROPERTYPUT, {VT_R8}),
};

constexpr DISPID kQueryKeyRegion = pad::dispatchId(Operation::QueryKeyRegion);
constexpr DISPID kDrawText = pad::dispatchId(Operation::DrawText);
constexpr DISPID kSignatureData = pad::dispatchId(Operation::SignatureData);
constexpr DISPID kPadActive = pad::dispatchId(Operation::PadActive);
constexpr DISPID kClearInk = pad::dispatchId(Operation::ClearInk);
constexpr DISPID kSignatureOption = pad::dispatchId(Operation::SignatureOption);
constexpr DISPID kNoMember = 5000;
constexpr WORD kRead = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// An argument as a host passes it.
struct Arg {
    enum How { Value, ByRef, ByRefVariant, NullByRef, Missing } how = Value;
    VARTYPE type = VT_I2;
    double number = 0;
    const wchar_t* text = nullptr;
};

Arg i2(std::int16_t v) { return {Arg::Value, VT_I2, double(v)}; }
Arg i4(std::int32_t v) { return {Arg::Value, VT_I4, double(v)}; }
Arg r8(double v) { return {Arg::Value, VT_R8, v}; }
Arg text(const wchar_t* v) { return {Arg::Value, VT_BSTR, 0, v}; }
Arg typeOnly(VARTYPE type) { return {Arg::Value, type}; }
Arg i2ByRef(std::int16_t v) { return {Arg::ByRef, VT_I2, double(v)}; }
Arg variantByRef(Arg inner) { return {Arg::ByRefVariant, inner.type, inner.number, inner.text}; }
Arg nullByRef() { return {Arg::NullByRef, VT_I2}; }
Arg variantByRefToNull() { return {Arg::ByRefVariant, VT_BYREF | VT_I2}; }
Arg missing() { return {Arg::Missing, VT_ERROR}; }

// A call's DISPPARAMS, laid out as a host lays them: rgvarg from the last argument to the first.
class Call {
public:
    enum Shape { Whole, NoParams, NoRgvarg };

    Call(const std::vector<Arg>& args, const std::vector<DISPID>& named, Shape shape)
        : m_named(named), m_shape(shape)
    {
        for (auto arg = args.rbegin(); arg != args.rend(); ++arg)
            m_values.push_back(make(*arg));
        for (win::Variant& value : m_values)
            m_rgvarg.push_back(*value);
    }

    const DISPPARAMS* params()
    {
        if (m_shape == NoParams)
            return nullptr;
        m_params = DISPPARAMS{m_shape == NoRgvarg || m_rgvarg.empty() ? nullptr : m_rgvarg.data(),
                              m_named.empty() ? nullptr : m_named.data(), UINT(m_rgvarg.size()), UINT(m_named.size())};
        if (m_shape == NoRgvarg)
            m_params.cArgs = 1;
        return &m_params;
    }

private:
    win::Variant plain(const Arg& arg)
    {
        win::Variant out;
        V_VT(out.get()) = arg.type;
        switch (arg.type) {
        case VT_I2: V_I2(out.get()) = SHORT(arg.number); break;
        case VT_I4: V_I4(out.get()) = LONG(arg.number); break;
        case VT_R8: V_R8(out.get()) = arg.number; break;
        case VT_BSTR: V_BSTR(out.get()) = win::Bstr(arg.text).release(); break;
        case VT_BYREF | VT_I2: V_I2REF(out.get()) = nullptr; break;
        default: break;   // VT_EMPTY, VT_NULL: no payload
        }
        return out;
    }

    win::Variant make(const Arg& arg)
    {
        win::Variant out;
        switch (arg.how) {
        case Arg::Value: return plain(arg);
        case Arg::ByRef:
            V_VT(out.get()) = VT_BYREF | VT_I2;
            V_I2REF(out.get()) = &m_shorts.emplace_back(SHORT(arg.number));
            return out;
        case Arg::ByRefVariant:
            V_VT(out.get()) = VT_BYREF | VT_VARIANT;
            V_VARIANTREF(out.get()) = m_inner.emplace_back(plain(arg)).get();
            return out;
        case Arg::NullByRef:
            V_VT(out.get()) = VT_BYREF | VT_I2;
            V_I2REF(out.get()) = nullptr;
            return out;
        case Arg::Missing:
            V_VT(out.get()) = VT_ERROR;
            V_ERROR(out.get()) = DISP_E_PARAMNOTFOUND;
            return out;
        }
        return out;
    }

    // The referenced values outlive the arguments that point at them; a by-reference VARIANT is
    // never cleared through its reference, so only the owners below free what they hold.
    std::deque<SHORT> m_shorts;
    std::deque<win::Variant> m_inner;
    std::vector<win::Variant> m_values;
    std::vector<VARIANT> m_rgvarg;   // the values' bits, owned by m_values
    std::vector<DISPID> m_named;
    Shape m_shape;
    DISPPARAMS m_params{};
};

struct Bound {
    DISPID memid;
    InvokeKind kind;
    Args args;
};

using Expected = std::variant<Bound, Refusal>;

Refusal refusal(HRESULT hr, std::string message, std::optional<UINT> argErr = std::nullopt)
{
    return Refusal{hr, std::move(message), argErr};
}

const std::vector<DISPID> kNamedValue = {DISPID_PROPERTYPUT};

std::vector<Arg> drawTextWith(std::size_t position, Arg odd)
{
    std::vector<Arg> args = {i2(0), i2(2), i2(12), i2(30), i2(0), i2(0), i2(0), text(L"Zo\u00eb")};
    args[position] = odd;
    return args;
}

std::string show(const Expected& expected)
{
    if (const auto* r = std::get_if<Refusal>(&expected)) {
        char hr[16];
        std::snprintf(hr, sizeof hr, "0x%08lx", static_cast<unsigned long>(r->hr));
        return std::string("refused ") + hr + " \"" + r->message + "\" argErr "
               + (r->argErr ? std::to_string(*r->argErr) : std::string("unset"));
    }
    const auto& b = std::get<Bound>(expected);
    return "bound as " + pad::formatCrossing(b.memid, b.kind, b.args, std::nullopt);
}

Expected seen(const Binding& binding)
{
    if (const auto* r = std::get_if<Refusal>(&binding))
        return *r;
    const BoundCall& call = std::get<BoundCall>(binding);
    return Bound{call.member->memid, call.kind, call.args};
}

TEST(DispatchBinder, BindsOrRefusesEachCallAsTheSystemsDispatchWould)
{
    const struct {
        const char* name;
        DISPID id;
        WORD flags;
        std::vector<Arg> args;
        std::vector<DISPID> named;
        Call::Shape shape;
        Expected expected;
    } rows[] = {
        // Kinds: what the flags bind to.
        {"a call, each argument coerced to its declared type in call order", kDrawText, DISPATCH_METHOD,
         drawTextWith(2, i4(12)), {}, Call::Whole,
         Bound{kDrawText, InvokeKind::Call, {std::int16_t(0), std::int16_t(2), std::int16_t(12), std::int16_t(30), std::int16_t(0),
                                             std::int16_t(0), std::int16_t(0), std::string("Zo\xc3\xab")}}},
        {"a call whose answer is read binds as the call", kQueryKeyRegion, kRead, {i2(3)}, {}, Call::Whole,
         Bound{kQueryKeyRegion, InvokeKind::Call, {std::int16_t(3)}}},
        {"a property read with METHOD|PROPERTYGET binds as the get", kSignatureData, kRead, {}, {}, Call::Whole,
         Bound{kSignatureData, InvokeKind::Get, {}}},
        {"a put with its value named DISPID_PROPERTYPUT", kSignatureData, DISPATCH_PROPERTYPUT, {text(L"ink")}, kNamedValue,
         Call::Whole, Bound{kSignatureData, InvokeKind::Put, {std::string("ink")}}},
        {"a call of no arguments", kClearInk, DISPATCH_METHOD, {}, {}, Call::Whole, Bound{kClearInk, InvokeKind::Call, {}}},
        {"a method invoked as a put", kClearInk, DISPATCH_PROPERTYPUT, {i2(1)}, kNamedValue, Call::Whole,
         refusal(DISP_E_MEMBERNOTFOUND, "member " + std::to_string(kClearInk) + " is not invoked as PROPERTYPUT")},
        {"a written property read", kPadActive, kRead, {}, {}, Call::Whole,
         refusal(DISP_E_MEMBERNOTFOUND, "member " + std::to_string(kPadActive) + " is not invoked as METHOD|PROPERTYGET")},
        {"flags of no kind", kClearInk, 0x10, {}, {}, Call::Whole, refusal(DISP_E_MEMBERNOTFOUND, "member " + std::to_string(kClearInk) + " is not invoked as 0x10")},
        {"an id of no member", kNoMember, DISPATCH_METHOD, {}, {}, Call::Whole,
         refusal(DISP_E_MEMBERNOTFOUND, "no member with dispatch id " + std::to_string(kNoMember))},

        // Named arguments.
        // The value not found is the put's last argument, rgvarg's first.
        {"a put without its named value", kPadActive, DISPATCH_PROPERTYPUT, {i2(1)}, {}, Call::Whole,
         refusal(DISP_E_PARAMNOTFOUND, "a property put names its value DISPID_PROPERTYPUT", 0)},
        {"a put naming its value otherwise", kPadActive, DISPATCH_PROPERTYPUT, {i2(1)}, {3}, Call::Whole,
         refusal(DISP_E_PARAMNOTFOUND, "a property put names its value DISPID_PROPERTYPUT", 0)},
        {"a put of no value at all", kPadActive, DISPATCH_PROPERTYPUT, {}, {}, Call::Whole,
         refusal(DISP_E_PARAMNOTFOUND, "a property put names its value DISPID_PROPERTYPUT", 0)},
        {"a call with a named argument", kQueryKeyRegion, kRead, {i2(3)}, {0}, Call::Whole,
         refusal(DISP_E_NONAMEDARGS, "QueryKeyRegion takes no named arguments")},

        // Counts.
        {"one argument too many", kQueryKeyRegion, kRead, {i2(3), i2(4)}, {}, Call::Whole,
         refusal(DISP_E_BADPARAMCOUNT, "2 arguments, where QueryKeyRegion takes 1")},
        {"one argument too few", kDrawText, DISPATCH_METHOD, {i2(0), i2(2), i2(12), i2(30), i2(0), i2(0), i2(0)}, {}, Call::Whole,
         refusal(DISP_E_PARAMNOTOPTIONAL, "7 arguments, where DrawText takes 8")},
        {"a read given an argument", kSignatureData, kRead, {i2(1)}, {}, Call::Whole,
         refusal(DISP_E_BADPARAMCOUNT, "1 arguments, where SignatureData takes 0")},
        {"a put given its value and one more", kPadActive, DISPATCH_PROPERTYPUT, {i2(1), i2(2)}, kNamedValue, Call::Whole,
         refusal(DISP_E_BADPARAMCOUNT, "2 arguments, where PadActive takes 1")},
        {"no DISPPARAMS", kClearInk, DISPATCH_METHOD, {}, {}, Call::NoParams, refusal(E_INVALIDARG, "no DISPPARAMS")},
        {"an argument counted without rgvarg", kQueryKeyRegion, kRead, {}, {}, Call::NoRgvarg, refusal(E_INVALIDARG, "no rgvarg")},

        // Missing, by reference, mistyped: the slot is rgvarg's, the last argument at 0.
        {"a missing argument", kQueryKeyRegion, kRead, {missing()}, {}, Call::Whole,
         refusal(DISP_E_PARAMNOTOPTIONAL, "argument 1 is missing", 0)},
        {"a missing argument among others", kDrawText, DISPATCH_METHOD, drawTextWith(2, missing()), {}, Call::Whole,
         refusal(DISP_E_PARAMNOTOPTIONAL, "argument 3 is missing", 5)},
        {"an I2 by reference", kQueryKeyRegion, kRead, {i2ByRef(2)}, {}, Call::Whole,
         Bound{kQueryKeyRegion, InvokeKind::Call, {std::int16_t(2)}}},
        {"a VARIANT by reference holding an I4", kQueryKeyRegion, kRead, {variantByRef(i4(7))}, {}, Call::Whole,
         Bound{kQueryKeyRegion, InvokeKind::Call, {std::int16_t(7)}}},
        {"a VARIANT by reference holding text, as a put's value", kSignatureData, DISPATCH_PROPERTYPUT,
         {variantByRef(text(L"by ref"))}, kNamedValue, Call::Whole, Bound{kSignatureData, InvokeKind::Put, {std::string("by ref")}}},
        {"a reference that points nowhere, refused before it is followed", kQueryKeyRegion, kRead, {nullByRef()}, {},
         Call::Whole, refusal(E_INVALIDARG, "argument 1 cannot be dereferenced: " + win::describeHResult(E_INVALIDARG), 0)},
        {"a VARIANT by reference holding a reference that points nowhere", kQueryKeyRegion, kRead, {variantByRefToNull()}, {},
         Call::Whole, refusal(E_INVALIDARG, "argument 1 cannot be dereferenced: " + win::describeHResult(E_INVALIDARG), 0)},
        {"a number given as text", kPadActive, DISPATCH_PROPERTYPUT, {text(L"1")}, kNamedValue, Call::Whole,
         Bound{kPadActive, InvokeKind::Put, {std::int16_t(1)}}},
        {"an R8 rounded half to even", kQueryKeyRegion, kRead, {r8(2.5)}, {}, Call::Whole,
         Bound{kQueryKeyRegion, InvokeKind::Call, {std::int16_t(2)}}},
        {"an empty argument reads as 0", kQueryKeyRegion, kRead, {typeOnly(VT_EMPTY)}, {}, Call::Whole,
         Bound{kQueryKeyRegion, InvokeKind::Call, {std::int16_t(0)}}},
        {"a lone surrogate carried as WTF-8", kSignatureData, DISPATCH_PROPERTYPUT, {text(L"a\xd800")}, kNamedValue, Call::Whole,
         Bound{kSignatureData, InvokeKind::Put, {std::string("a\xed\xa0\x80")}}},
        {"text that is no number", kQueryKeyRegion, kRead, {text(L"x")}, {}, Call::Whole,
         refusal(DISP_E_TYPEMISMATCH, "argument 1 does not convert from BSTR to I2 (type mismatch)", 0)},
        {"a mistyped argument among others", kDrawText, DISPATCH_METHOD, drawTextWith(1, text(L"two")), {}, Call::Whole,
         refusal(DISP_E_TYPEMISMATCH, "argument 2 does not convert from BSTR to I2 (type mismatch)", 6)},
        {"a null", kQueryKeyRegion, kRead, {typeOnly(VT_NULL)}, {}, Call::Whole,
         refusal(DISP_E_TYPEMISMATCH, "argument 1 does not convert from NULL to I2 (type mismatch)", 0)},
        {"a by-reference VARIANT's mistyped content, named by its own type", kQueryKeyRegion, kRead, {variantByRef(text(L"x"))}, {},
         Call::Whole, refusal(DISP_E_TYPEMISMATCH, "argument 1 does not convert from BSTR to I2 (type mismatch)", 0)},
        {"a type the pad has no value for", kSignatureOption, DISPATCH_PROPERTYPUT, {r8(1.5)}, kNamedValue, Call::Whole,
         refusal(DISP_E_TYPEMISMATCH, "argument 1 is declared as R8, which the pad has no value for", 0)},

        // Overflow.
        {"an I4 beyond I2", kQueryKeyRegion, kRead, {i4(70000)}, {}, Call::Whole,
         refusal(DISP_E_OVERFLOW, "argument 1 does not convert from I4 to I2 (overflow)", 0)},
        {"an I4 below I2", kQueryKeyRegion, kRead, {i4(-32769)}, {}, Call::Whole,
         refusal(DISP_E_OVERFLOW, "argument 1 does not convert from I4 to I2 (overflow)", 0)},
        {"the ends of I2 from I4", kDrawText, DISPATCH_METHOD, drawTextWith(0, i4(-32768)), {}, Call::Whole,
         Bound{kDrawText, InvokeKind::Call, {std::int16_t(-32768), std::int16_t(2), std::int16_t(12), std::int16_t(30), std::int16_t(0),
                                             std::int16_t(0), std::int16_t(0), std::string("Zo\xc3\xab")}}},
        {"text beyond I2", kPadActive, DISPATCH_PROPERTYPUT, {text(L"40000")}, kNamedValue, Call::Whole,
         refusal(DISP_E_OVERFLOW, "argument 1 does not convert from BSTR to I2 (overflow)", 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Call call(row.args, row.named, row.shape);
        EXPECT_EQ(show(seen(vpad::bindCall(kMembers, row.id, row.flags, call.params()))), show(row.expected));
    }
}

} // namespace
