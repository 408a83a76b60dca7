#include "workflow/fileerror.h"

#include <system_error>

namespace workflow {

namespace {

std::filesystem::path fullPath(const std::filesystem::path& file)
{
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(file, ec);
    return ec ? file : full.lexically_normal();
}

std::string message(FileError::Action action, const std::filesystem::path& file, const std::string& reason)
{
    const char* verb = action == FileError::Action::Write ? "cannot write" : "cannot read";
    // UTF-8 on Windows, where string() would throw for a name outside the code page; the
    // system's own bytes elsewhere.
    const std::u8string name = file.u8string();
    return std::string(verb) + " value image \"" + std::string(name.begin(), name.end()) + "\": " + reason;
}

} // namespace

FileError::FileError(Action action, const std::filesystem::path& file, const std::string& reason)
    : std::runtime_error(message(action, fullPath(file), reason))
    , m_action(action)
    , m_file(fullPath(file))
    , m_reason(reason)
{
}

} // namespace workflow
