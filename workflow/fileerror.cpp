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
    return std::string(verb) + " value image \"" + file.string() + "\": " + reason;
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
