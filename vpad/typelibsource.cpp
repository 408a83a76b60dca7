#include "vpad/typelibsource.h"

#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "vpad/identity.h"

#include <string>

namespace vpad {

namespace {

// Identifiers are ASCII, so the wide constants narrow one unit at a time.
std::string narrow(std::wstring_view text)
{
    std::string out;
    for (const wchar_t unit : text)
        out += char(unit);
    return out;
}

// IDL writes a GUID without its braces.
std::string uuid(std::wstring_view registryForm)
{
    // Needs both braces present: of the five characters {AB}} style text keeps size minus 2, so
    // "{ABC}" gives "ABC".
    return narrow(registryForm.substr(1, registryForm.size() - 2));
}

std::string_view idlType(pad::ArgType type)
{
    switch (type) {
    case pad::ArgType::I2:
        return "short";
    case pad::ArgType::I4:
    case pad::ArgType::BitmapHandle:   // a native bitmap's handle, as a picture's Handle gives it
        return "long";
    case pad::ArgType::S:
        return "BSTR";
    }
    return "VARIANT";
}

std::string parameters(const pad::ArgTypes& types, std::string_view single)
{
    std::string out;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += "[in] ";
        out += idlType(types[i]);
        out += ' ';
        // The given name is used for a lone argument only; two arguments become a1 and a2 whatever
        // single says.
        out += types.size() == 1 && !single.empty() ? std::string(single) : "a" + std::to_string(i + 1);
    }
    return out;
}

void member(std::string& out, const pad::ContractRow& row, std::string_view attribute, std::string_view result,
            const std::string& parameterList)
{
    out += "        [id(" + std::to_string(row.id) + ")";
    if (!attribute.empty())
        out += ", " + std::string(attribute);
    out += "] " + std::string(result) + " " + std::string(row.name) + "(" + parameterList + ");\n";
}

} // namespace

std::string typeLibrarySource()
{
    std::string out;
    out += "// The virtual pad's type library, made from the pad contract's table by\n"
           "// vpad/typelibsource.cpp when the control is built. Not to be edited.\n"
           "import \"oaidl.idl\";\n\n";
    out += "[\n    uuid(" + uuid(kTypeLibraryId) + "),\n    version(" + std::to_string(kTypeLibraryMajor) + "."
           + std::to_string(kTypeLibraryMinor) + "),\n    helpstring(\"" + narrow(kDescription) + "\")\n]\n";
    out += "library PickupDemoSimulatedPad\n{\n    importlib(\"stdole2.tlb\");\n\n";

    out += "    [uuid(" + uuid(kDispatchInterfaceId) + "), helpstring(\"The pad's members, by the contract's ids\")]\n";
    out += "    dispinterface " + narrow(kDispatchInterfaceName) + "\n    {\n    properties:\n    methods:\n";
    for (const pad::ContractRow& row : pad::kPadContract) {
        const std::string_view answer = row.answer ? idlType(*row.answer) : "void";
        if (row.kinds & pad::kCalled)
            member(out, row, "", answer, parameters(row.arguments, ""));
        if (row.kinds & pad::kRead)
            member(out, row, "propget", answer, "");
        if (row.kinds & pad::kWritten)
            member(out, row, "propput", "void", parameters(row.arguments, "value"));
    }
    out += "    };\n\n";

    out += "    [uuid(" + uuid(kEventInterfaceId) + "), helpstring(\"The pad's events\")]\n";
    out += "    dispinterface " + narrow(kEventInterfaceName) + "\n    {\n    properties:\n    methods:\n";
    for (const pad::EventRow& event : pad::kPadEvents)
        out += "        [id(" + std::to_string(event.dispid) + ")] void " + std::string(event.name) + "();\n";
    out += "    };\n\n";

    out += "    [uuid(" + uuid(kClsid) + "), helpstring(\"" + narrow(kDescription) + "\"), control]\n";
    out += "    coclass SimulatedPad\n    {\n"
           "        [default] dispinterface " + narrow(kDispatchInterfaceName) + ";\n"
           "        [default, source] dispinterface " + narrow(kEventInterfaceName) + ";\n"
           "    };\n};\n";
    return out;
}

} // namespace vpad
