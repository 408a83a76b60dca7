#pragma once

// Where a call from outside enters this program's COM code (a COM method, a window procedure):
// nothing thrown may leave it. comEntry runs the body and turns what it throws into the HRESULT
// a caller can read: std::bad_alloc is E_OUTOFMEMORY, a ComFailure its own code, anything else
// the fallback given. fillExcepInfo writes the EXCEPINFO of a DISP_E_EXCEPTION.
//
// For COM code only: the system's headers come with it.

#include <windows.h>
#include <oaidl.h>

#include <new>
#include <string>
#include <string_view>

namespace win {

// A failure that is an HRESULT of its own (E_POINTER, E_INVALIDARG, ...), thrown from inside a
// body for comEntry to return.
struct ComFailure {
    HRESULT hr;
};

template <class Body>
HRESULT comEntry(Body&& body, HRESULT fallback = E_UNEXPECTED) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const ComFailure& failure) {
        return failure.hr;
    } catch (...) {
        return fallback;
    }
}

// The same for a window procedure, whose answer is no HRESULT: what the body throws is lost
// (as a message would be) and the fallback answered.
template <class Body>
LRESULT windowEntry(Body&& body, LRESULT fallback = 0) noexcept
{
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// Fills error (when the caller gave one) for a DISP_E_EXCEPTION: the source, the description
// (UTF-8, WTF-8 accepted; one that is not is replaced by the fallback) and the scode. Never
// throws: a text the system has no room for is left null.
void fillExcepInfo(EXCEPINFO* error, std::wstring_view source, std::string_view description, HRESULT scode,
                   std::wstring_view fallbackDescription = L"the call failed") noexcept;

} // namespace win
