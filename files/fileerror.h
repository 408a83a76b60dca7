#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace files {

// A file that could not be written or read: what failed, on which path, and why. The library
// throws it with a plain message (cannot write "PATH": REASON); a caller that names the file for
// its user (a value image, a trace, a scenario) words its own message from the parts, or makes
// one with the message it wants shown.
class FileError : public std::runtime_error {
public:
    enum class Action { Write, Read };
    enum class Cause {
        System,       // reason() is the system's, e.g. "No such file or directory"
        NotRegular,   // reason() says what the file is instead, e.g. "a FIFO"
        TooLarge,     // it holds more than the caller's limit
    };

    FileError(Action action, const std::filesystem::path& file, const std::string& reason, Cause cause = Cause::System);
    // The same parts, with what() as the caller words it.
    FileError(Action action, const std::filesystem::path& file, const std::string& reason, Cause cause,
              const std::string& message);
    // Cause::TooLarge, for a file that holds more than limit bytes.
    static FileError tooLarge(Action action, const std::filesystem::path& file, std::size_t limit);

    Action action() const { return m_action; }
    // The path as it was given.
    const std::filesystem::path& file() const { return m_file; }
    // Why, alone.
    const std::string& reason() const { return m_reason; }
    Cause cause() const { return m_cause; }

private:
    Action m_action;
    std::filesystem::path m_file;
    std::string m_reason;
    Cause m_cause;
};

// A path for messages, never failing for its name: on Windows its WTF-8 (the UTF-8 of any name
// that is well-formed UTF-16, a lone surrogate in three bytes), where string() and u8string()
// throw for a name outside the code page or with a lone surrogate; elsewhere the system's own
// bytes.
std::string pathText(const std::filesystem::path& file);

} // namespace files
