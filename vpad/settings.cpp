#include "vpad/settings.h"

#include "vpad/identity.h"

#include <windows.h>

#include <vector>

namespace vpad {

namespace {

std::optional<std::wstring> environmentValue(const std::wstring& name)
{
    std::vector<wchar_t> value(256);
    for (;;) {
        // An empty variable counts as none (Wine does not tell the two apart).
        const DWORD size = GetEnvironmentVariableW(name.c_str(), value.data(), DWORD(value.size()));
        if (size == 0)
            return std::nullopt;
        if (size < value.size())
            return std::wstring(value.data(), size);
        value.resize(size);
    }
}

// A string value as it stands, a DWORD as its decimal digits; none when absent or of another type.
std::optional<std::wstring> registryValue(const std::wstring& name)
{
    const std::wstring key(kSettingsKey);
    DWORD type = 0;
    DWORD bytes = 0;
    // RRF_RT_REG_SZ takes an expandable string too, expanded.
    const DWORD accepted = RRF_RT_REG_SZ | RRF_RT_REG_DWORD;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), accepted, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data(bytes + sizeof(wchar_t));
    bytes = DWORD(data.size());
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), accepted, &type, data.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    if (type == REG_DWORD)
        return std::to_wstring(*reinterpret_cast<const DWORD*>(data.data()));
    return std::wstring(reinterpret_cast<const wchar_t*>(data.data()));   // RegGetValueW ends it with a NUL
}

std::optional<std::wstring> setting(std::wstring_view name)
{
    const std::wstring text(name);
    if (std::optional<std::wstring> value = environmentValue(text))
        return value;
    return registryValue(text);
}

} // namespace

Settings readSettings()
{
    Settings settings;
    if (std::optional<std::wstring> log = setting(kLogSetting); log && !log->empty())
        settings.logPath = std::move(*log);
    const std::optional<std::wstring> clock = setting(kTestClockSetting);
    settings.testClock = clock && !clock->empty() && *clock != L"0";
    return settings;
}

} // namespace vpad
