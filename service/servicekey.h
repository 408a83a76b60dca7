#pragma once

// The per-user key: what a page shows where the system cannot tell whose its connection is. Made
// afresh at each start and written, with a start page that brings it to the user's browser, into
// a folder readable by this user alone (servicefolders.h). The key is never on a command line,
// in a log, or on standard output: the start page's path is what the service says.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace padservice {

// 32 bytes of the system's randomness as 64 lower-case hex digits.
std::string makeServiceKey();

// Whether a key a page showed is this one, in a time that says nothing of where they differ.
bool sameKey(std::string_view shown, std::string_view key);

struct StartFiles {
    std::filesystem::path keyFile;     // FOLDER/key: the key and a newline
    std::filesystem::path startPage;   // FOLDER/open.html: to http://127.0.0.1:PORT/#key=KEY
};

// Both files written whole (each replaces what stood there in one step), readable by this user
// alone, in folder (made private where missing). Throws std::runtime_error naming the file.
StartFiles writeStartFiles(const std::filesystem::path& folder, std::string_view key, std::uint16_t port);

// Both files removed, as the service stops, unless another service of this user's has written
// its own there since (its key in the key file): those are its, not this one's.
void removeStartFiles(const StartFiles& files, std::string_view key);

} // namespace padservice
