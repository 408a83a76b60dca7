#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace workflow {

// A value image that could not be written or read. what() is the whole message for the operator:
//   cannot write value image "/home/x/Name.BMP": Permission denied
class FileError : public std::runtime_error {
public:
    enum class Action { Write, Read };

    FileError(Action action, const std::filesystem::path& file, const std::string& reason);

    Action action() const { return m_action; }
    // The full path the message names.
    const std::filesystem::path& file() const { return m_file; }
    // Why, alone ("Permission denied"): for a caller that words its own message, as the replay
    // does for its frames.
    const std::string& reason() const { return m_reason; }

private:
    Action m_action;
    std::filesystem::path m_file;
    std::string m_reason;
};

} // namespace workflow
