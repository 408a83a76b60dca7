#include "files/fileerror.h"

namespace files {

namespace {

std::string plainMessage(FileError::Action action, const std::filesystem::path& file, const std::string& reason)
{
    const char* verb = action == FileError::Action::Write ? "cannot write" : "cannot read";
    return std::string(verb) + " \"" + pathText(file) + "\": " + reason;
}

} // namespace

FileError::FileError(Action action, const std::filesystem::path& file, const std::string& reason, Cause cause)
    : FileError(action, file, reason, cause, plainMessage(action, file, reason))
{
}

FileError::FileError(Action action, const std::filesystem::path& file, const std::string& reason, Cause cause,
                     const std::string& message)
    : std::runtime_error(message)
    , m_action(action)
    , m_file(file)
    , m_reason(reason)
    , m_cause(cause)
{
}

FileError FileError::tooLarge(Action action, const std::filesystem::path& file, std::size_t limit)
{
    return FileError(action, file, "it holds more than the " + std::to_string(limit) + " bytes expected", Cause::TooLarge);
}

} // namespace files
