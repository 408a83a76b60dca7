#pragma once

// Where the service keeps what is this user's alone, as each system places such files: the
// folder of the key and the start page, and the settings file of allowed origins.
//   Linux    $XDG_RUNTIME_DIR/pickup-padservice/ (else ~/.cache/pickup-demo/padservice/),
//            $XDG_CONFIG_HOME/pickup-demo/padservice.conf (else ~/.config/...)
//   Windows  %LOCALAPPDATA%\PickupDemo\padservice\, %APPDATA%\PickupDemo\padservice.conf

#include <filesystem>

namespace padservice {

std::filesystem::path startFolder();
std::filesystem::path settingsFile();

// The folder made where missing and left readable by this user alone (0700 on POSIX; on Windows
// the user's own profile folder is). Throws std::runtime_error, naming the folder and why, where
// it cannot be, or where what stands there is not this user's own folder (a link, a file,
// another user's).
void makePrivateFolder(const std::filesystem::path& folder);

// A file readable and writable by this user alone (0600 on POSIX; on Windows, its folder's).
void makePrivateFile(const std::filesystem::path& file);

} // namespace padservice
