#pragma once

// Owners of Automation's two allocated values: a VARIANT cleared when its owner goes, and a
// BSTR freed so. Both move, neither copies. For COM code only: the system's headers come with it.

#include <windows.h>
#include <oleauto.h>

#include <climits>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace win {

class Variant {
public:
    Variant() { VariantInit(&m_value); }
    ~Variant() { VariantClear(&m_value); }
    // A VARIANT is moved as its bits, leaving VT_EMPTY behind.
    Variant(Variant&& other) noexcept : m_value(std::exchange(other.m_value, VARIANT{})) {}
    Variant& operator=(Variant&& other) noexcept
    {
        if (this != &other) {
            VariantClear(&m_value);
            m_value = std::exchange(other.m_value, VARIANT{});
        }
        return *this;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    VARIANT* get() { return &m_value; }
    const VARIANT* get() const { return &m_value; }
    VARIANT& operator*() { return m_value; }
    const VARIANT& operator*() const { return m_value; }
    VARTYPE type() const { return V_VT(&m_value); }

    // The value handed to the caller, which clears it; this one is left VT_EMPTY.
    VARIANT release() { return std::exchange(m_value, VARIANT{}); }

private:
    VARIANT m_value;
};

class Bstr {
public:
    Bstr() = default;
    // Throws std::bad_alloc when the system has no room for it.
    explicit Bstr(std::wstring_view text)
        : m_text(text.size() <= UINT_MAX ? SysAllocStringLen(text.data(), UINT(text.size())) : nullptr)
    {
        if (!m_text)
            throw std::bad_alloc();
    }
    ~Bstr() { SysFreeString(m_text); }
    Bstr(Bstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    Bstr& operator=(Bstr&& other) noexcept
    {
        if (this != &other) {
            SysFreeString(m_text);
            m_text = std::exchange(other.m_text, nullptr);
        }
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return m_text; }
    // For an out parameter: what this held is freed first.
    BSTR* receive()
    {
        SysFreeString(std::exchange(m_text, nullptr));
        return &m_text;
    }
    // The text handed to the caller, which frees it.
    BSTR release() { return std::exchange(m_text, nullptr); }
    // Its units, embedded NULs kept; a null BSTR is the empty text.
    std::wstring_view view() const { return m_text ? std::wstring_view(m_text, SysStringLen(m_text)) : std::wstring_view(); }

private:
    BSTR m_text = nullptr;
};

// A BSTR's units, a null one being the empty text, as Automation reads it.
inline std::wstring_view bstrView(BSTR text)
{
    return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

} // namespace win
