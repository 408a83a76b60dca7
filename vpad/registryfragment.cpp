#include "vpad/registryfragment.h"

#include "vpad/registrationrows.h"

#include <stdexcept>

namespace vpad {

namespace {

struct Component {
    std::string_view id;
    std::string_view guid;
    bool win64;
};

// Fixed for good: Windows Installer counts a component's products by its GUID. The shared one
// is written through the view of the package's bitness: its keys are the same in both views, and
// a 64-bit installer writing them through the 32-bit view may put them under Wow6432Node, where
// 64-bit clients never look (Wine 8's does).
constexpr Component kShared64{"SimulatedPadRegistryShared", "6A71EF49-FF26-4F6B-9665-33D783A84FC3", true};
constexpr Component kShared32{"SimulatedPadRegistryShared", "6A71EF49-FF26-4F6B-9665-33D783A84FC3", false};
constexpr Component kOwn64{"SimulatedPadRegistry64", "B86241F9-E7CA-4DE5-B464-6883ECDE7BFF", true};
constexpr Component kOwn32{"SimulatedPadRegistry32", "1323A101-68AB-48FD-BDA2-EB96DDFD7B85", false};

// The rows' texts are ASCII; anything else would be a new row the fragment must learn to write.
std::string attribute(std::wstring_view text)
{
    std::string out;
    for (const wchar_t unit : text) {
        if (unit < 0x20 || unit > 0x7e)
            throw std::invalid_argument("a registration row holds a character the fragment does not write");
        switch (unit) {
        case L'&': out += "&amp;"; break;
        case L'<': out += "&lt;"; break;
        case L'>': out += "&gt;"; break;
        case L'"': out += "&quot;"; break;
        default: out += char(unit);
        }
    }
    return out;
}

// The component's first row is its key path: the class's key for this bitness's, the
// version-independent ProgID's key for the shared one.
void component(std::string& out, const Component& what, const std::vector<RegistrationRow>& rows, RowScope scope)
{
    out += "      <Component Id=\"" + std::string(what.id) + "\" Guid=\"" + std::string(what.guid) + "\"";
    if (what.win64)
        out += " Win64=\"yes\"";
    out += ">\n";
    bool first = true;
    for (const RegistrationRow& row : rows) {
        if (row.scope != scope)
            continue;
        out += "        <RegistryValue Root=\"HKLM\" Key=\"" + attribute(row.key) + "\"";
        if (!row.name.empty())
            out += " Name=\"" + attribute(row.name) + "\"";
        out += " Type=\"string\" Value=\"" + attribute(row.value) + "\"";
        if (first)
            out += " KeyPath=\"yes\"";
        out += "/>\n";
        first = false;
    }
    out += "      </Component>\n";
}

} // namespace

std::string registryFragment(int bits)
{
    const std::string dll = "[#" + std::string(kDllFileId) + "]";
    const std::vector<RegistrationRow> rows = registrationRows(bits, std::wstring(dll.begin(), dll.end()));
    const Component& own = bits == 64 ? kOwn64 : kOwn32;
    const Component& shared = bits == 64 ? kShared64 : kShared32;
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<!-- The virtual pad's registration as registry rows, made from the rows its DllRegisterServer\n"
                      "     writes (vpad/registrationrows.cpp) when the control is built. Not to be edited. -->\n"
                      "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
                      "  <Fragment>\n";
    out += "    <DirectoryRef Id=\"" + std::string(kInstallFolderId) + "\">\n";
    component(out, own, rows, RowScope::Own);
    component(out, shared, rows, RowScope::Shared);
    out += "    </DirectoryRef>\n";
    out += "    <ComponentGroup Id=\"" + std::string(kRegistryComponentGroup) + "\">\n";
    out += "      <ComponentRef Id=\"" + std::string(own.id) + "\"/>\n";
    out += "      <ComponentRef Id=\"" + std::string(shared.id) + "\"/>\n";
    out += "    </ComponentGroup>\n  </Fragment>\n</Wix>\n";
    return out;
}

} // namespace vpad
