#include "pad/padcontrol.h"

#include "pad/padcontract.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pad {

namespace {

using I2 = std::int16_t;
using I4 = std::int32_t;

// Whether a C++ value of type T may be sent where the contract has this type.
template <class T>
constexpr bool sentAs(ArgType type)
{
    // The match is exact, with no integer promotion: a plain int does not pass for an I2, which is
    // why fixed arguments are spelled I2{0}. Text is compared with the contract type itself, not
    // through travelsAs.
    if constexpr (std::is_same_v<T, I2>)
        return travelsAs(type) == ArgType::I2;
    else if constexpr (std::is_same_v<T, I4>)
        return travelsAs(type) == ArgType::I4;
    else if constexpr (std::is_same_v<T, std::string>)
        return type == ArgType::S;
    else
        return false;
}

template <Operation operation, InvokeKind kind, class... A>
constexpr bool sendsItsRow()
{
    constexpr ContractRow row = contractRow(operation);
    constexpr ArgTypes types = row.argumentsOf(kind);
    if (!row.takes(kind) || types.size() != sizeof...(A))
        return false;
    // The count was compared above, so types[i++] stays in range. The fold runs left to right,
    // pairing each argument with the entry at its own position, and is true for an empty pack.
    std::size_t i = 0;
    return (sentAs<std::remove_cvref_t<A>>(types[i++]) && ...);
}

// Every crossing goes through here, so each member's arguments are checked against its row of
// the contract when it compiles: a wrong kind, arity or type is a compile error naming the
// member.
template <Operation operation, InvokeKind kind, class... A>
Result send(DispatchTarget& target, A&&... values)
{
    static_assert(sendsItsRow<operation, kind, A...>(),
                  "this PadControl member does not send what its row of the pad contract says");
    Args args;
    args.reserve(sizeof...(A));
    (args.emplace_back(std::forward<A>(values)), ...);   // a long ink text is moved, never copied
    return target.invoke(dispatchId(operation), kind, args);
}

template <Operation operation, class... A>
void call(DispatchTarget& target, A&&... values)
{
    // The result of send is dropped here, so an operation whose row has an answer must not come
    // this way.
    static_assert(!contractRow(operation).answer, "an operation that answers is read with its answer");
    send<operation, InvokeKind::Call>(target, std::forward<A>(values)...);
}

template <Operation operation, class A>
void put(DispatchTarget& target, A&& value)
{
    send<operation, InvokeKind::Put>(target, std::forward<A>(value));
}

// The pad answers 107 and 70 as 16-bit values; a wider answer is clamped, never wrapped, so a
// large ink count cannot read as "nothing signed".
template <Operation operation, InvokeKind kind, class... A>
I2 readShort(DispatchTarget& target, A&&... values)
{
    static_assert(contractRow(operation).answerOf(kind) == ArgType::I2, "the pad contract answers this with no I2");
    const Result result = send<operation, kind>(target, std::forward<A>(values)...);
    if (result) {
        if (const auto* i2 = std::get_if<I2>(&*result))
            return *i2;
        // An answer of 65536 comes back as 32767; a bare cast would make it 0.
        if (const auto* i4 = std::get_if<I4>(&*result)) {
            return static_cast<I2>(std::clamp<I4>(*i4, std::numeric_limits<I2>::min(), std::numeric_limits<I2>::max()));
        }
    }
    // Reached by an empty result as well as by one that holds text.
    throw RefusedCall(dispatchId(operation), "expected a 16-bit integer back");
}

} // namespace

PadControl::PadControl(DispatchTarget& target)
    : m_target(target)
{
    m_target.setEventSink([this](int index) {
        if (index == eventIndex(PadEvent::KeyTouched) && m_keyTouched)
            m_keyTouched();
        else if (index == eventIndex(PadEvent::PenUp) && m_penUp)
            m_penUp();
    });
}

PadControl::~PadControl()
{
    m_target.setEventSink({});
}

void PadControl::stopEvents()
{
    // The target is told first, then the handlers are emptied. The sink itself stays installed and
    // finds nothing to call.
    m_target.dropEvents();
    m_keyTouched = nullptr;
    m_penUp = nullptr;
}

void PadControl::bindEvents(std::function<void()> keyTouched, std::function<void()> penUp)
{
    m_keyTouched = std::move(keyTouched);
    m_penUp = std::move(penUp);
}

void PadControl::ConfigureDisplay(const std::array<I2, 7>& values)
{
    // std::apply spreads the array into seven separate I2 arguments, so the row is checked value
    // by value.
    std::apply([this](auto... value) { call<Operation::ConfigureDisplay>(m_target, value...); }, values);
}

void PadControl::SetSignatureWindow(I2 flag, PadRect window)
{
    call<Operation::SetSignatureWindow>(m_target, flag, window.x, window.y, window.w, window.h);
}

void PadControl::SetSignatureBox(PadRect box)
{
    call<Operation::SetSignatureBox>(m_target, box.x, box.y, box.w, box.h);
}

void PadControl::DrawText(I2 dest, I2 mode, I2 x, I2 y, const std::string& text)
{
    // The three zeros fill the I2 places between the position and the text; callers cannot set
    // them.
    call<Operation::DrawText>(m_target, dest, mode, x, y, I2{0}, I2{0}, I2{0}, text);
}

void PadControl::DrawBitmap(I2 dest, I2 mode, PadRect rect, I4 handle)
{
    call<Operation::DrawBitmap>(m_target, dest, mode, rect.x, rect.y, rect.w, rect.h, handle);
}

void PadControl::UpdateRegion(I2 mode, PadRect rect)
{
    call<Operation::UpdateRegion>(m_target, mode, rect.x, rect.y, rect.w, rect.h);
}

void PadControl::AddKeyRegion(I2 key, I2 flag, PadRect rect)
{
    call<Operation::AddKeyRegion>(m_target, key, flag, rect.x, rect.y, rect.w, rect.h);
}

I2 PadControl::QueryKeyRegion(I2 key)
{
    return readShort<Operation::QueryKeyRegion, InvokeKind::Call>(m_target, key);
}

void PadControl::Command109(I2 value)
{
    call<Operation::Command109>(m_target, value);
}

void PadControl::SetFont(I4 height, I4 width, I4 bold, const std::string& face)
{
    // The sizes and the bold value go as I4 but the three fixed zeros as I2, so the two groups
    // cannot be swapped without a compile error.
    call<Operation::SetFont>(m_target, height, width, bold, I2{0}, I2{0}, I2{0}, face);
}

void PadControl::Command113(I2 value)
{
    call<Operation::Command113>(m_target, value);
}

void PadControl::ClearInk()
{
    call<Operation::ClearInk>(m_target);
}

I2 PadControl::InkCount()
{
    return readShort<Operation::InkCount, InvokeKind::Get>(m_target);
}

std::string PadControl::SignatureData()
{
    static_assert(contractRow(Operation::SignatureData).answerOf(InvokeKind::Get) == ArgType::S);
    Result result = send<Operation::SignatureData, InvokeKind::Get>(m_target);
    if (result) {
        // The result is not const, so that its text can be moved out. *text is an lvalue, and
        // without std::move the return would copy it.
        if (auto* text = std::get_if<std::string>(&*result))
            return std::move(*text);
    }
    throw RefusedCall(dispatchId(Operation::SignatureData), "expected text back");
}

// Taken by value and moved on through put and send into Args, so a caller that passes a temporary
// pays for no copy of the text.
void PadControl::SignatureData(std::string data) { put<Operation::SignatureData>(m_target, std::move(data)); }
void PadControl::InputWidth(I2 value) { put<Operation::InputWidth>(m_target, value); }
void PadControl::InputHeight(I2 value) { put<Operation::InputHeight>(m_target, value); }
void PadControl::InputLeft(I2 value) { put<Operation::InputLeft>(m_target, value); }
void PadControl::InputTop(I2 value) { put<Operation::InputTop>(m_target, value); }
void PadControl::InputRight(I2 value) { put<Operation::InputRight>(m_target, value); }
void PadControl::InputBottom(I2 value) { put<Operation::InputBottom>(m_target, value); }
void PadControl::PadActive(I2 value) { put<Operation::PadActive>(m_target, value); }
void PadControl::SignatureOption(I2 value) { put<Operation::SignatureOption>(m_target, value); }
void PadControl::PadMode(I2 value) { put<Operation::PadMode>(m_target, value); }

} // namespace pad
