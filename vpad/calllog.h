#pragma once

// The virtual pad's log of what a host sent it: one line per call received and per event
// raised, in the trace grammar with the Automation types as they came,
//   call 107 [METHOD|PROPERTYGET] I2:3 -> I2:1
//   put 28 [PROPERTYPUT] BYREF|VARIANT:I4:1
//   error 107 [METHOD] BSTR:"x" "argument 1 does not convert from BSTR to I2 (type mismatch)"
//   event 10
// Arguments stand in the order of the call (rgvarg read from its end). Each line is written to
// the file as soon as it is made, so a host that crashes leaves every line before it.

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <string_view>

namespace vpad {

class CallLog {
public:
    // Appends to the file, making it if need be; throws std::runtime_error naming the file and
    // the system's reason when it cannot be opened.
    explicit CallLog(const std::wstring& path);
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    void write(std::string_view line);

private:
    HANDLE m_file;
};

// "I4:3", "BSTR:\"text\"", "BYREF|I2:5", "BYREF|VARIANT:I4:5", "EMPTY": the types in the
// binder's words (vpad/dispatchbinder.h), as its refusals name them.
std::string variantText(const VARIANT& value);
// "KIND ID [FLAGS] ARG..." with " -> RESULT" when result is given.
std::string crossingText(std::string_view kind, DISPID id, WORD flags, const DISPPARAMS& params, const VARIANT* result);
// "error ID [FLAGS] ARG... \"message\"".
std::string refusalText(DISPID id, WORD flags, const DISPPARAMS* params, std::string_view message);

} // namespace vpad
