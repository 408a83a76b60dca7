#include "win/comerror.h"

#include "files/systemerror.h"

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

namespace win {

namespace {

const char* ownText(HRESULT hr)
{
    switch (hr) {
    case DISP_E_UNKNOWNINTERFACE: return "Unknown interface.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_NONAMEDARGS: return "No named arguments.";
    case DISP_E_BADVARTYPE: return "Bad variable type.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADINDEX: return "Invalid index.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    case REGDB_E_CLASSNOTREG: return "Class not registered.";
    case CO_E_CLASSSTRING: return "Invalid class string.";
    case CO_E_NOTINITIALIZED: return "CoInitialize has not been called.";
    case RPC_E_WRONG_THREAD: return "The application called an interface that was marshalled for a different thread.";
    case E_NOINTERFACE: return "No such interface supported.";
    case E_NOTIMPL: return "Not implemented.";
    case E_UNEXPECTED: return "Catastrophic failure.";
    default: return nullptr;
    }
}

} // namespace

std::string describeHResult(long hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
    // A Win32 error wrapped as an HRESULT is found by its own code.
    std::string text = files::systemMessageText(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? DWORD(HRESULT_CODE(hr)) : DWORD(hr));
    if (text.empty()) {
        if (const char* own = ownText(hr))
            text = own;
    }
    return text.empty() ? std::string("Error ") + code : text + " (" + code + ")";
}

} // namespace win
