// win::lookUpRegistration, and the one lookup of a control on it (win::findRegisteredControl, then
// its creation), on registrations the fixture writes in both views of the registry, under
// ProgIDs and CLSIDs of the tests' own (the prefix registers PENVOXLib.Penvox for the other
// tests). The same rows run in the 64-bit and the 32-bit build: "ours" is this program's view,
// "other" the other bitness's.
#include "win/comcontrol.h"
#include "win/comerror.h"
#include "win/controlregistration.h"
#include "win/oleapartment.h"
#include "win/variantconversion.h"

#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kBits = sizeof(void*) == 8 ? 64 : 32;
const REGSAM kOurView = kBits == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
const REGSAM kOtherView = kBits == 64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
// Windows 7 and later keep one ProgID key for both views, where installers of either bitness
// leave it: the 64-bit view's.
const REGSAM kSharedView = KEY_WOW64_64KEY;

const std::wstring kProgId = L"PickupTests.Registration.Pad";
const std::wstring kVersionedProgId = kProgId + L".1";
const std::wstring kClass = L"{6D1B7C40-2F4E-4A8B-9C35-1E0A7D5B3F01}";
const std::wstring kUserClass = L"{6D1B7C40-2F4E-4A8B-9C35-1E0A7D5B3F02}";
// Set in this process's environment, for a REG_EXPAND_SZ path to name this program's folder.
const wchar_t kFolderVariable[] = L"PICKUP_REGISTRATION_TESTS";

std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            throw std::runtime_error("no module file name");
        if (length < path.size())
            return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

std::wstring expandedHere(const std::wstring& text)
{
    std::wstring out(ExpandEnvironmentStringsW(text.c_str(), nullptr, 0), L'\0');
    ExpandEnvironmentStringsW(text.c_str(), out.data(), DWORD(out.size()));
    out.resize(out.size() - 1);
    return out;
}

// The words the rows use for paths that exist only at run time.
std::wstring filled(std::wstring text)
{
    const std::wstring self = ownPath();
    const std::wstring folder = self.substr(0, self.find_last_of(L'\\'));
    const std::pair<std::wstring, std::wstring> words[] = {
        {L"<self>", self},
        {L"<self-name>", self.substr(folder.size() + 1)},
        {L"<missing>", folder + L"\\no-such-pad.ocx"},
        {L"<folder>", folder},
        {L"<our-program-files>", expandedHere(L"%ProgramFiles%")},
        {L"<other-program-files>", expandedHere(kBits == 64 ? L"%ProgramFiles(x86)%" : L"%ProgramW6432%")},
    };
    for (const auto& [word, meaning] : words) {
        for (std::size_t at = text.find(word); at != std::wstring::npos; at = text.find(word, at + meaning.size()))
            text.replace(at, word.size(), meaning);
    }
    return text;
}

// One default value under HKCU or HKLM\Software\Classes, in one view.
struct Entry {
    HKEY root;
    REGSAM view;
    std::wstring key;   // below Software\Classes
    std::wstring data;  // with filled()'s words
    DWORD type = REG_SZ;
};

Entry progId(const std::wstring& name, const std::wstring& clsid, HKEY root = HKEY_LOCAL_MACHINE)
{
    return {root, kSharedView, name + L"\\CLSID", clsid};
}

Entry server(REGSAM view, const std::wstring& path, DWORD type = REG_SZ, const std::wstring& clsid = kClass,
             HKEY root = HKEY_LOCAL_MACHINE)
{
    return {root, view, L"CLSID\\" + clsid + L"\\InprocServer32", path, type};
}

// Writes a row's entries, and removes every key of the tests' names from both roots and views
// before and after, so that no row sees another's.
class RegistryFixture {
public:
    explicit RegistryFixture(const std::vector<Entry>& entries)
    {
        removeAll();
        SetEnvironmentVariableW(kFolderVariable, filled(L"<folder>").c_str());
        for (const Entry& entry : entries)
            write(entry);
    }
    ~RegistryFixture() { removeAll(); }
    RegistryFixture(const RegistryFixture&) = delete;
    RegistryFixture& operator=(const RegistryFixture&) = delete;

private:
    static void write(const Entry& entry)
    {
        HKEY key = nullptr;
        const std::wstring path = L"Software\\Classes\\" + entry.key;
        if (RegCreateKeyExW(entry.root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | entry.view, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
            throw std::runtime_error("cannot create a test key");
        const std::wstring data = filled(entry.data);
        const LSTATUS status = RegSetValueExW(key, nullptr, 0, entry.type, reinterpret_cast<const BYTE*>(data.c_str()),
                                              DWORD((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            throw std::runtime_error("cannot write a test value");
    }

    static void removeAll()
    {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
                removeBelow(root, view, L"Software\\Classes", {kProgId, kVersionedProgId});
                removeBelow(root, view, L"Software\\Classes\\CLSID", {kClass, kUserClass});
            }
        }
    }

    static void removeBelow(HKEY root, REGSAM view, const wchar_t* parent, std::initializer_list<std::wstring> names)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, parent, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
            return;
        for (const std::wstring& name : names)
            RegDeleteTreeW(key, name.c_str());
        RegCloseKey(key);
    }
};

// What one view should say; the server with filled()'s words, none when it names no file.
struct Seen {
    bool classKnown;
    std::wstring clsid;
    std::optional<std::wstring> server;
    bool serverExists;
};

const Seen kUnknown{false, L"", std::nullopt, false};
const Seen kClassWithoutServer{true, kClass, std::nullopt, false};

void expectSeen(const win::ViewRegistration& view, const Seen& seen, const char* which)
{
    SCOPED_TRACE(which);
    EXPECT_EQ(view.classKnown, seen.classKnown);
    EXPECT_EQ(view.clsid, win::utf16ToUtf8(seen.clsid));
    if (seen.server)
        EXPECT_EQ(view.inProcessServer, win::utf16ToUtf8(filled(*seen.server)));
    else
        EXPECT_EQ(view.inProcessServer, std::nullopt);
    EXPECT_EQ(view.serverFileExists, seen.serverExists);
}

struct Row {
    const char* name;
    std::vector<Entry> entries;
    Seen ours;
    std::optional<Seen> other;   // left out where Wine's registry and Windows' differ
};

TEST(LookUpRegistration, ReadsBothViews)
{
    const std::wstring longPath = L"<folder>\\" + std::wstring(300, L'p') + L".ocx";
    const Row rows[] = {
        {"in our view, with its server",
         {progId(kProgId, kClass), server(kOurView, L"<self>")},
         {true, kClass, L"<self>", true}, kClassWithoutServer},
        {"in our view, its server gone",
         {progId(kProgId, kClass), server(kOurView, L"<missing>")},
         {true, kClass, L"<missing>", false}, kClassWithoutServer},
        {"in the other view only, as its installer leaves it",
         {progId(kProgId, kClass), server(kOtherView, L"<self>")},
         kClassWithoutServer, Seen{true, kClass, L"<self>", true}},
        {"in the other view only, its server gone",
         {progId(kProgId, kClass), server(kOtherView, L"<missing>")},
         kClassWithoutServer, Seen{true, kClass, L"<missing>", false}},
        {"through CurVer",
         {{HKEY_LOCAL_MACHINE, kSharedView, kProgId + L"\\CurVer", kVersionedProgId}, progId(kVersionedProgId, kClass),
          server(kOurView, L"<self>")},
         {true, kClass, L"<self>", true}, kClassWithoutServer},
        {"a loop of CurVer",
         {{HKEY_LOCAL_MACHINE, kSharedView, kProgId + L"\\CurVer", kVersionedProgId},
          {HKEY_LOCAL_MACHINE, kSharedView, kVersionedProgId + L"\\CurVer", kProgId}},
         kUnknown, kUnknown},
        {"a REG_EXPAND_SZ path",
         {progId(kProgId, kClass), server(kOurView, L"%PICKUP_REGISTRATION_TESTS%\\<self-name>", REG_EXPAND_SZ)},
         {true, kClass, L"<self>", true}, kClassWithoutServer},
        {"%ProgramFiles% as each bitness expands it",
         {progId(kProgId, kClass), server(kOurView, L"%ProgramFiles%\\PickupTests\\pad.ocx", REG_EXPAND_SZ),
          server(kOtherView, L"%ProgramFiles%\\PickupTests\\pad.ocx", REG_EXPAND_SZ)},
         {true, kClass, L"<our-program-files>\\PickupTests\\pad.ocx", false},
         Seen{true, kClass, L"<other-program-files>\\PickupTests\\pad.ocx", false}},
        {"a quoted path among spaces",
         {progId(kProgId, kClass), server(kOurView, L"  \"<self>\" ")},
         {true, kClass, L"<self>", true}, kClassWithoutServer},
        {"a path longer than MAX_PATH",
         {progId(kProgId, kClass), server(kOurView, longPath)},
         {true, kClass, longPath, false}, kClassWithoutServer},
        {"an InprocServer32 naming no file",
         {progId(kProgId, kClass), server(kOurView, L"")},
         kClassWithoutServer, kClassWithoutServer},
        {"not registered", {}, kUnknown, kUnknown},
        // Wine keeps one per-user view for both bitnesses; Windows splits the per-user class keys
        // as it does the machine's.
        {"per user, before the machine's",
         {progId(kProgId, kClass), server(kOurView, L"<missing>"), progId(kProgId, kUserClass, HKEY_CURRENT_USER),
          server(kOurView, L"<self>", REG_SZ, kUserClass, HKEY_CURRENT_USER)},
         {true, kUserClass, L"<self>", true}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RegistryFixture registry(row.entries);
        const win::ControlRegistration found = win::lookUpRegistration(win::utf16ToUtf8(kProgId));
        EXPECT_EQ(found.programBits, kBits);
        EXPECT_TRUE(found.otherViewExists) << "the test prefix is WoW64";
        expectSeen(found.ours, row.ours, "ours");
        if (row.other)
            expectSeen(found.other, *row.other, "other");
    }
}

// System32 is the system folder of the view's own bitness: SysWOW64 to a 32-bit registration.
// wow64.dll exists for 64-bit programs alone.
TEST(LookUpRegistration, LooksInTheSystemFolderOfTheServersBitness)
{
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        const bool view64 = view == KEY_WOW64_64KEY;
        SCOPED_TRACE(view64 ? "a 64-bit registration" : "a 32-bit registration");
        RegistryFixture registry({progId(kProgId, kClass), server(view, L"%SystemRoot%\\System32\\wow64.dll", REG_EXPAND_SZ)});
        const win::ControlRegistration found = win::lookUpRegistration(win::utf16ToUtf8(kProgId));
        const win::ViewRegistration& registered = (view64 == (kBits == 64)) ? found.ours : found.other;
        ASSERT_TRUE(registered.inProcessServer);
        EXPECT_EQ(*registered.inProcessServer, win::utf16ToUtf8(expandedHere(L"%SystemRoot%\\System32\\wow64.dll")));
        EXPECT_EQ(registered.serverFileExists, view64);
    }
}

// What a program makes of a ProgID: only one registered nowhere is done without (nothing found);
// every other registration that cannot be used is one error naming the ProgID and why, at the
// lookup or at the creation. The other bitness is blamed only where its view holds the class.
TEST(FindRegisteredControl, DoesWithoutAControlOnlyWhereNoneIsRegistered)
{
    const std::string progIdText = win::utf16ToUtf8(kProgId);
    const std::string cannotUse = "cannot use the pad control \"" + progIdText + "\": ";
    const std::string cannotCreate = "cannot create the pad control \"" + progIdText + "\": ";
    const int otherBits = kBits == 64 ? 32 : 64;
    const std::string otherPackage = "the other package";
    const std::string otherOnly = "it is registered for " + std::to_string(otherBits) + "-bit programs only, and this program is "
                                + std::to_string(kBits) + "-bit; ";
    const std::string missing = win::utf16ToUtf8(filled(L"<missing>"));
    const std::string stale = " registration is stale: the in-process server it names, \"" + missing
                            + "\", is not there (reinstall the pad's software)";
    const std::string classString = " (CLSIDFromProgID: " + win::describeHResult(CO_E_CLASSSTRING) + ")";
    const std::string noServer = cannotCreate + "its class " + win::utf16ToUtf8(kClass)
                               + " has no in-process server registered, for programs of either bitness ("
                               + win::describeHResult(REGDB_E_CLASSNOTREG) + ")";
    const struct {
        const char* name;
        std::vector<Entry> entries;
        bool found;                              // else nothing found, or refused
        std::optional<std::string> refusal;      // what the lookup throws
        std::optional<std::string> creation;     // what creating what it found throws
    } rows[] = {
        {"registered nowhere", {}, false, std::nullopt, std::nullopt},
        {"in our view, with its server", {progId(kProgId, kClass), server(kOurView, L"<self>")}, true, std::nullopt,
         std::nullopt},
        {"a ProgID that names no class", {{HKEY_LOCAL_MACHINE, kSharedView, kProgId, L"a pad"}}, false,
         cannotUse + "its registration names no class that COM can read" + classString, std::nullopt},
        {"a ProgID whose class is no CLSID", {progId(kProgId, L"not-a-class")}, false,
         cannotUse + "its registration names the class \"not-a-class\", which COM cannot read" + classString, std::nullopt},
        {"a class registered in neither view", {progId(kProgId, kClass)}, true, std::nullopt, noServer},
        {"a class with an out-of-process server only",
         {progId(kProgId, kClass), {HKEY_LOCAL_MACHINE, kOurView, L"CLSID\\" + kClass + L"\\LocalServer32", L"<self>"}}, true,
         std::nullopt, noServer},
        {"in the other view only", {progId(kProgId, kClass), server(kOtherView, L"<self>")}, false,
         cannotUse + otherOnly + "use " + otherPackage + ", instead", std::nullopt},
        {"in the other view only, its server gone", {progId(kProgId, kClass), server(kOtherView, L"<missing>")}, false,
         cannotUse + otherOnly + "that" + stale + ", and then use " + otherPackage + ", instead", std::nullopt},
        {"in our view, its server gone", {progId(kProgId, kClass), server(kOurView, L"<missing>")}, false,
         cannotUse + "its" + stale, std::nullopt},
        {"in our view, its server gone, whole in the other",
         {progId(kProgId, kClass), server(kOurView, L"<missing>"), server(kOtherView, L"<self>")}, false,
         cannotUse + "its" + stale + "; its registration for " + std::to_string(otherBits) + "-bit programs is whole: "
             + otherPackage + ", works with it",
         std::nullopt},
    };
    win::OleApartment apartment;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RegistryFixture registry(row.entries);
        std::optional<win::RegisteredControl> control;
        try {
            control = win::findRegisteredControl(progIdText, otherPackage);
            EXPECT_FALSE(row.refusal) << "found";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), row.refusal.value_or("nothing thrown"));
            continue;
        }
        ASSERT_EQ(control.has_value(), row.found);
        if (!control)
            continue;
        EXPECT_EQ(control->progId, progIdText);
        EXPECT_EQ(control->clsid, win::utf16ToUtf8(kClass));
        if (!row.creation)
            continue;
        try {
            IUnknown* created = win::createInProcessControl(*control);
            created->Release();
            ADD_FAILURE() << "created";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), *row.creation);
        }
    }
}

TEST(LookUpRegistration, RefusesAProgIdThatIsNoName)
{
    for (const std::string& progId : {std::string(), std::string("Pickup\0Pad", 10), std::string("Pickup\xC0\xAF"),
                                      std::string("Pickup\x80")}) {
        SCOPED_TRACE(testing::PrintToString(progId));
        EXPECT_THROW(win::lookUpRegistration(progId), std::runtime_error);
    }
}

} // namespace
