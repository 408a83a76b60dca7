#pragma once

// The origins allowed to reach the pad: the service's own, and those the user adds on the
// command line or in the settings file (one "allow-origin = ORIGIN" a line, # comments).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace padservice {

// An origin as a browser sends it, scheme://host[:port] with http or https: lower case, and its
// scheme's default port left out, as a browser leaves it out. Nothing where text is none (why
// then says what is wrong, in words that follow the quoted text).
std::optional<std::string> browserOrigin(std::string_view text, std::string* why = nullptr);

// http://127.0.0.1:PORT, http://[::1]:PORT and http://localhost:PORT.
std::vector<std::string> ownOrigins(std::uint16_t port);

// A settings file that cannot be read or has a bad line; what() names the file and the line.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The origins a settings file allows; none where the file is not there.
std::vector<std::string> readSettings(const std::filesystem::path& file);

} // namespace padservice
