// vpad-registry list | create: what the registration test looks at.
//   list    every key under the virtual pad's names (its class, its two ProgIDs, its type
//           library and the library's two interfaces) in the 32-bit and the 64-bit view of
//           HKLM\Software\Classes, with every value, in an order of our own (names sorted without
//           case), so that two listings compare as text. Run as a 32-bit program: in Wine 8 a
//           64-bit one (reg.exe /reg:32 included) finds no key the two views share through the
//           32-bit view.
//   create  creates the virtual pad by each of its ProgIDs, in-process, in this program's
//           bitness, and says what came of it; status 1 when either failed.
#include "files/utf16.h"
#include "vpad/identity.h"
#include "win/comerror.h"
#include "win/oleapartment.h"

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kBits = sizeof(void*) == 8 ? 64 : 32;

// Listings are for reading and comparing: WTF-8 shows any registry text, unit for unit.
std::string utf8(const std::wstring& text)
{
    return unicode::utf16ToWtf8(text);
}

bool lessWithoutCase(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; }

std::string valueText(DWORD type, const std::vector<BYTE>& data)
{
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return std::string(type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ") + " \"" + utf8(text) + "\"";
    }
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD value = 0;
        std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&value));
        return "REG_DWORD " + std::to_string(value);
    }
    return "type " + std::to_string(type) + ", " + std::to_string(data.size()) + " bytes";
}

// The key's values, then each subkey's listing, depth first.
void listKey(HKEY key, REGSAM view, const std::wstring& path, std::string& out)
{
    out += "  " + utf8(path) + "\n";
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values, &longestName,
                         &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot read " + utf8(path));

    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Value> found;
    for (DWORD i = 0; i < values; ++i) {
        std::wstring name(longestName + 1, L'\0');
        DWORD nameSize = DWORD(name.size());
        std::vector<BYTE> data(longestData + sizeof(wchar_t));
        DWORD dataSize = DWORD(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
            throw std::runtime_error("cannot read a value of " + utf8(path));
        name.resize(nameSize);
        data.resize(dataSize);
        found.push_back({name, type, data});
    }
    std::sort(found.begin(), found.end(), [](const Value& a, const Value& b) { return lessWithoutCase(a.name, b.name); });
    for (const Value& value : found)
        out += "    " + (value.name.empty() ? std::string("(default)") : utf8(value.name)) + " = " + valueText(value.type, value.data) + "\n";

    std::vector<std::wstring> names;
    for (DWORD i = 0; i < subkeys; ++i) {
        std::wstring name(longestSubkey + 1, L'\0');
        DWORD size = DWORD(name.size());
        if (RegEnumKeyExW(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot read a subkey of " + utf8(path));
        name.resize(size);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), lessWithoutCase);
    for (const std::wstring& name : names) {
        HKEY subkey = nullptr;
        if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ | view, &subkey) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open " + utf8(path + L"\\" + name));
        listKey(subkey, view, path + L"\\" + name, out);
        RegCloseKey(subkey);
    }
}

std::string listing()
{
    const std::wstring roots[] = {
        L"CLSID\\" + std::wstring(vpad::kClsid),
        std::wstring(vpad::kProgId),
        std::wstring(vpad::kVersionedProgId),
        L"TypeLib\\" + std::wstring(vpad::kTypeLibraryId),
        L"Interface\\" + std::wstring(vpad::kDispatchInterfaceId),
        L"Interface\\" + std::wstring(vpad::kEventInterfaceId),
    };
    std::string out;
    for (const auto& [name, view] : {std::pair{"32-bit", KEY_WOW64_32KEY}, std::pair{"64-bit", KEY_WOW64_64KEY}}) {
        out += std::string(name) + " view\n";
        bool any = false;
        for (const std::wstring& root : roots) {
            const std::wstring path = L"HKLM\\Software\\Classes\\" + root;
            HKEY key = nullptr;
            const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + root).c_str(), 0,
                                                 KEY_READ | view, &key);
            if (status == ERROR_FILE_NOT_FOUND)
                continue;
            if (status != ERROR_SUCCESS)
                throw std::runtime_error("cannot open " + utf8(path) + ": error " + std::to_string(status));
            listKey(key, view, path, out);
            RegCloseKey(key);
            any = true;
        }
        if (!any)
            out += "  nothing\n";
    }
    return out;
}

bool create()
{
    win::OleApartment ole;
    bool created = true;
    for (const std::wstring_view progId : {vpad::kProgId, vpad::kVersionedProgId}) {
        CLSID clsid;
        IDispatch* pad = nullptr;
        HRESULT result = CLSIDFromProgID(std::wstring(progId).c_str(), &clsid);
        if (SUCCEEDED(result))
            result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&pad));
        if (SUCCEEDED(result)) {
            std::printf("%d-bit: %s created\n", kBits, utf8(std::wstring(progId)).c_str());
            pad->Release();
        } else {
            std::printf("%d-bit: %s not created: %s\n", kBits, utf8(std::wstring(progId)).c_str(),
                        win::describeHResult(result).c_str());
            created = false;
        }
    }
    return created;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc == 2 ? argv[1] : "";
    try {
        if (command == "list") {
            std::fputs(listing().c_str(), stdout);
            return 0;
        }
        if (command == "create")
            return create() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vpad-registry: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: vpad-registry list | create\n");
    return 2;
}
