// The virtual pad's registration rows, and the installer's fragment made from them: every row
// of the table appears in the fragment once, in the component its scope and bitness call for,
// with the DLL named by its file; and the two bitnesses differ only where they must.
#include "vpad/identity.h"
#include "vpad/registrationrows.h"
#include "vpad/registryfragment.h"

#include <gtest/gtest.h>

#include <compare>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::string ascii(const std::wstring& text) { return std::string(text.begin(), text.end()); }

struct FragmentValue {
    std::string component;
    std::string key;
    std::string name;
    std::string value;
    bool keyPath;
    auto operator<=>(const FragmentValue&) const = default;
    friend void PrintTo(const FragmentValue& v, std::ostream* out)
    {
        *out << v.component << ": " << v.key << " [" << v.name << "] = \"" << v.value << "\"" << (v.keyPath ? " (key path)" : "");
    }
};

struct FragmentComponent {
    std::string guid;
    bool win64;
};

struct Fragment {
    std::map<std::string, FragmentComponent> components;
    std::vector<FragmentValue> values;
    std::vector<std::string> groupRefs;
};

// The fragment's components and values, read back as wixl reads them: one element a line.
Fragment parse(const std::string& text)
{
    static const std::regex component(R"re(^\s*<Component Id="(\w+)" Guid="([0-9A-F-]{36})"( Win64="yes")?>$)re");
    static const std::regex value(
        R"re(^\s*<RegistryValue Root="HKLM" Key="([^"]+)"(?: Name="([^"]+)")? Type="string" Value="([^"]*)"( KeyPath="yes")?/>$)re");
    static const std::regex reference(R"re(^\s*<ComponentRef Id="(\w+)"/>$)re");
    Fragment fragment;
    std::string current;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        std::smatch match;
        if (std::regex_match(line, match, component)) {
            current = match[1];
            EXPECT_TRUE(fragment.components.emplace(current, FragmentComponent{match[2], match[3].matched}).second) << line;
        } else if (std::regex_match(line, match, value)) {
            fragment.values.push_back({current, match[1], match[2], match[3], match[4].matched});
        } else if (std::regex_match(line, match, reference)) {
            fragment.groupRefs.push_back(match[1]);
        } else if (line.find("<RegistryValue") != std::string::npos || line.find("<Component ") != std::string::npos) {
            ADD_FAILURE() << "a line the reading does not know: " << line;
        }
    }
    return fragment;
}

TEST(RegistrationRows, EachBitnessWritesItsClassAndFileWithThePathGiven)
{
    for (const int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        const std::vector<vpad::RegistrationRow> rows = vpad::registrationRows(bits, L"C:\\pad\\x.dll");
        std::set<std::tuple<std::wstring, std::wstring>> seen;
        std::vector<std::wstring> withPath;
        for (const vpad::RegistrationRow& row : rows) {
            EXPECT_TRUE(seen.emplace(row.key, row.name).second) << ascii(row.key) << " " << ascii(row.name);
            EXPECT_TRUE(row.key.starts_with(std::wstring(vpad::kClassesKey) + L"\\")) << ascii(row.key);
            if (row.value == L"C:\\pad\\x.dll")
                withPath.push_back(row.key);
            // Everything of this bitness's own is named by its CLSID, its interfaces or its file.
            const bool ownKey = row.key.find(vpad::kClsid) != std::wstring::npos
                                || row.key.find(vpad::kDispatchInterfaceId) != std::wstring::npos
                                || row.key.find(vpad::kEventInterfaceId) != std::wstring::npos
                                || row.key.ends_with(L"\\0\\win32") || row.key.ends_with(L"\\0\\win64");
            EXPECT_EQ(row.scope == vpad::RowScope::Own, ownKey) << ascii(row.key);
        }
        const std::wstring file = bits == 64 ? L"\\0\\win64" : L"\\0\\win32";
        const std::wstring classes = std::wstring(vpad::kClassesKey);
        EXPECT_EQ(withPath, (std::vector<std::wstring>{
                                classes + L"\\CLSID\\" + std::wstring(vpad::kClsid) + L"\\InprocServer32",
                                classes + L"\\TypeLib\\" + std::wstring(vpad::kTypeLibraryId) + L"\\1.0" + file}));
    }
}

TEST(RegistrationRows, TheSharedRowsAreTheSameForBothBitnesses)
{
    auto shared = [](int bits, const wchar_t* path) {
        std::vector<std::tuple<std::wstring, std::wstring, std::wstring>> out;
        for (const vpad::RegistrationRow& row : vpad::registrationRows(bits, path))
            if (row.scope == vpad::RowScope::Shared)
                out.emplace_back(row.key, row.name, row.value);
        return out;
    };
    EXPECT_FALSE(shared(64, L"C:\\a.dll").empty());
    EXPECT_EQ(shared(32, L"C:\\a.dll"), shared(64, L"D:\\b\\c.dll"));
}

TEST(RegistryFragment, EveryRowOnceInTheComponentItsScopeAndBitnessCallFor)
{
    struct Case {
        int bits;
        const char* ownComponent;
        bool win64;
    };
    for (const Case& test : {Case{64, "SimulatedPadRegistry64", true}, Case{32, "SimulatedPadRegistry32", false}}) {
        SCOPED_TRACE(test.bits);
        const Fragment fragment = parse(vpad::registryFragment(test.bits));
        const std::string dll = "[#" + std::string(vpad::kDllFileId) + "]";
        std::multiset<FragmentValue> expected;
        bool firstOwn = true, firstShared = true;
        for (const vpad::RegistrationRow& row : vpad::registrationRows(test.bits, std::wstring(dll.begin(), dll.end()))) {
            const bool own = row.scope == vpad::RowScope::Own;
            bool& first = own ? firstOwn : firstShared;
            expected.insert({own ? test.ownComponent : "SimulatedPadRegistryShared", ascii(row.key), ascii(row.name),
                             ascii(row.value), first});
            first = false;
        }
        EXPECT_EQ(std::multiset<FragmentValue>(fragment.values.begin(), fragment.values.end()), expected);

        ASSERT_EQ(fragment.components.size(), 2u);
        EXPECT_EQ(fragment.components.at(test.ownComponent).win64, test.win64);
        // One component in both packages: the same GUID, written through the package's own view.
        EXPECT_EQ(fragment.components.at("SimulatedPadRegistryShared").guid, "6A71EF49-FF26-4F6B-9665-33D783A84FC3");
        EXPECT_EQ(fragment.components.at("SimulatedPadRegistryShared").win64, test.win64);
        EXPECT_EQ(fragment.groupRefs, (std::vector<std::string>{test.ownComponent, "SimulatedPadRegistryShared"}));

        const std::string text = vpad::registryFragment(test.bits);
        EXPECT_NE(text.find("<DirectoryRef Id=\"INSTALLDIR\">"), std::string::npos);
        EXPECT_NE(text.find("<ComponentGroup Id=\"SimulatedPadRegistry\">"), std::string::npos);
    }
    // Each bitness's own component keeps a GUID of its own.
    EXPECT_NE(parse(vpad::registryFragment(64)).components.at("SimulatedPadRegistry64").guid,
              parse(vpad::registryFragment(32)).components.at("SimulatedPadRegistry32").guid);
}

} // namespace
