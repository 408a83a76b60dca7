#include "pad/padcontrol.h"

#include <algorithm>
#include <limits>

namespace pad {

namespace {

using I2 = std::int16_t;
using I4 = std::int32_t;

Args rectArgs(PadRect r)
{
    return {r.x, r.y, r.w, r.h};
}

} // namespace

PadControl::PadControl(DispatchTarget& target)
    : m_target(target)
{
    m_target.setEventSink([this](int index) {
        if (index == kKeyTouchedEvent && m_keyTouched)
            m_keyTouched();
        else if (index == kPenUpEvent && m_penUp)
            m_penUp();
    });
}

void PadControl::bindEvents(std::function<void()> keyTouched, std::function<void()> penUp)
{
    m_keyTouched = std::move(keyTouched);
    m_penUp = std::move(penUp);
}

void PadControl::call(Id id, const Args& args)
{
    m_target.invoke(static_cast<int>(id), InvokeKind::Call, args);
}

void PadControl::put(Id id, Value value)
{
    Args args;
    args.push_back(std::move(value));   // a long ink text is moved, never copied twice
    m_target.invoke(static_cast<int>(id), InvokeKind::Put, args);
}

// The pad answers 107 and 70 as 16-bit values; a wider answer is clamped, never wrapped, so a
// large ink count cannot read as "nothing signed".
I2 PadControl::readShort(Id id, const Result& result) const
{
    if (result) {
        if (const auto* i2 = std::get_if<I2>(&*result))
            return *i2;
        if (const auto* i4 = std::get_if<I4>(&*result)) {
            return static_cast<I2>(std::clamp<I4>(*i4, std::numeric_limits<I2>::min(), std::numeric_limits<I2>::max()));
        }
    }
    throw RefusedCall(static_cast<int>(id), "expected a 16-bit integer back");
}

void PadControl::ConfigureDisplay(const std::array<I2, 7>& values)
{
    call(Id::ConfigureDisplay, Args(values.begin(), values.end()));
}

void PadControl::SetSignatureWindow(I2 flag, PadRect window)
{
    Args args{flag};
    for (Value& v : rectArgs(window))
        args.push_back(std::move(v));
    call(Id::SetSignatureWindow, args);
}

void PadControl::SetSignatureBox(PadRect box)
{
    call(Id::SetSignatureBox, rectArgs(box));
}

void PadControl::DrawText(I2 dest, I2 mode, I2 x, I2 y, const std::string& text)
{
    call(Id::DrawText, {dest, mode, x, y, I2{0}, I2{0}, I2{0}, text});
}

void PadControl::DrawBitmap(I2 dest, I2 mode, PadRect rect, I4 handle)
{
    call(Id::DrawBitmap, {dest, mode, rect.x, rect.y, rect.w, rect.h, handle});
}

void PadControl::UpdateRegion(I2 mode, PadRect rect)
{
    call(Id::UpdateRegion, {mode, rect.x, rect.y, rect.w, rect.h});
}

void PadControl::AddKeyRegion(I2 key, I2 flag, PadRect rect)
{
    call(Id::AddKeyRegion, {key, flag, rect.x, rect.y, rect.w, rect.h});
}

I2 PadControl::QueryKeyRegion(I2 key)
{
    return readShort(Id::QueryKeyRegion, m_target.invoke(static_cast<int>(Id::QueryKeyRegion), InvokeKind::Call, {key}));
}

void PadControl::Command109(I2 value)
{
    call(Id::Command109, {value});
}

void PadControl::SetFont(I4 height, I4 width, I4 bold, const std::string& face)
{
    call(Id::SetFont, {height, width, bold, I2{0}, I2{0}, I2{0}, face});
}

void PadControl::Command113(I2 value)
{
    call(Id::Command113, {value});
}

void PadControl::ClearInk()
{
    call(Id::ClearInk, {});
}

I2 PadControl::InkCount()
{
    return readShort(Id::InkCount, m_target.invoke(static_cast<int>(Id::InkCount), InvokeKind::Get, {}));
}

std::string PadControl::SignatureData()
{
    Result result = m_target.invoke(static_cast<int>(Id::SignatureData), InvokeKind::Get, {});
    if (result) {
        if (auto* text = std::get_if<std::string>(&*result))
            return std::move(*text);
    }
    throw RefusedCall(static_cast<int>(Id::SignatureData), "expected text back");
}

void PadControl::SignatureData(std::string data) { put(Id::SignatureData, std::move(data)); }
void PadControl::InputWidth(I2 value) { put(Id::InputWidth, value); }
void PadControl::InputHeight(I2 value) { put(Id::InputHeight, value); }
void PadControl::InputLeft(I2 value) { put(Id::InputLeft, value); }
void PadControl::InputTop(I2 value) { put(Id::InputTop, value); }
void PadControl::InputRight(I2 value) { put(Id::InputRight, value); }
void PadControl::InputBottom(I2 value) { put(Id::InputBottom, value); }
void PadControl::PadActive(I2 value) { put(Id::PadActive, value); }
void PadControl::SignatureOption(I2 value) { put(Id::SignatureOption, value); }
void PadControl::PadMode(I2 value) { put(Id::PadMode, value); }

} // namespace pad
