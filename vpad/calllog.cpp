#include "vpad/calllog.h"

#include "files/systemerror.h"
#include "pad/tracetext.h"
#include "vpad/dispatchbinder.h"
#include "win/comvalue.h"
#include "win/variantconversion.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace vpad {

namespace {

std::string number(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

std::string hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", value);
    return text;
}

// The value a VARTYPE's payload holds, read through data (the variant's own or, by reference,
// what it points to); empty for a type whose value the log does not show.
std::string payloadText(VARTYPE base, const void* data)
{
    switch (base) {
    case VT_I1: return std::to_string(*static_cast<const signed char*>(data));
    case VT_UI1: return std::to_string(*static_cast<const unsigned char*>(data));
    case VT_I2: return std::to_string(*static_cast<const SHORT*>(data));
    case VT_UI2: return std::to_string(*static_cast<const USHORT*>(data));
    case VT_I4: return std::to_string(*static_cast<const LONG*>(data));
    case VT_UI4: return std::to_string(*static_cast<const ULONG*>(data));
    case VT_INT: return std::to_string(*static_cast<const INT*>(data));
    case VT_UINT: return std::to_string(*static_cast<const UINT*>(data));
    case VT_I8: return std::to_string(*static_cast<const LONGLONG*>(data));
    case VT_UI8: return std::to_string(*static_cast<const ULONGLONG*>(data));
    case VT_BOOL: return std::to_string(*static_cast<const VARIANT_BOOL*>(data));
    case VT_R4: return number(*static_cast<const float*>(data));
    case VT_R8:
    case VT_DATE: return number(*static_cast<const double*>(data));
    case VT_CY: return number(double(static_cast<const CY*>(data)->int64) / 10000.0);
    case VT_ERROR: return hex(ULONG(*static_cast<const SCODE*>(data)));
    case VT_BSTR: {
        const BSTR text = *static_cast<const BSTR*>(data);
        if (!text)
            return "null";
        return pad::quoteText(win::utf16ToWtf8(win::bstrView(text)));
    }
    default: return {};
    }
}

} // namespace

CallLog::CallLog(const std::wstring& path)
    : m_file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
{
    if (m_file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        throw std::runtime_error("cannot open the virtual pad's log " + pad::quoteText(win::utf16ToWtf8(path)) + ": "
                                 + files::describeSystemError(error));
    }
}

CallLog::~CallLog() { CloseHandle(m_file); }

void CallLog::write(std::string_view line)
{
    std::string whole(line);
    whole += '\n';
    // Each line goes to the system at once; a write that fails is not worth a host's call.
    DWORD written = 0;
    WriteFile(m_file, whole.data(), DWORD(whole.size()), &written, nullptr);
}

std::string variantText(const VARIANT& value)
{
    const VARTYPE type = V_VT(&value);
    std::string text = varTypeWords(type);
    if (type & VT_ARRAY)
        return text;
    const VARTYPE base = type & VT_TYPEMASK;
    if (type & VT_BYREF) {
        if (!V_BYREF(&value))
            return text + ":null";
        if (base == VT_VARIANT)
            return text + ":" + variantText(*V_VARIANTREF(&value));
        const std::string payload = payloadText(base, V_BYREF(&value));
        return payload.empty() ? text : text + ":" + payload;
    }
    const std::string payload = payloadText(base, &V_I8(&value));
    return payload.empty() ? text : text + ":" + payload;
}

namespace {

std::string headAndArguments(std::string_view kind, DISPID id, WORD flags, const DISPPARAMS* params)
{
    std::string text(kind);
    text += ' ';
    text += std::to_string(id);
    text += " [" + invokeFlagsWords(flags) + "]";
    if (params && params->rgvarg) {
        for (UINT i = params->cArgs; i > 0; --i)
            text += " " + variantText(params->rgvarg[i - 1]);
    }
    return text;
}

} // namespace

std::string crossingText(std::string_view kind, DISPID id, WORD flags, const DISPPARAMS& params, const VARIANT* result)
{
    std::string text = headAndArguments(kind, id, flags, &params);
    if (result)
        text += " -> " + variantText(*result);
    return text;
}

std::string refusalText(DISPID id, WORD flags, const DISPPARAMS* params, std::string_view message)
{
    return headAndArguments("error", id, flags, params) + " " + pad::quoteText(message);
}

} // namespace vpad
