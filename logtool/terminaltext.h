#pragma once

// pickup-log's words on the terminal. Its texts are UTF-8; a Windows console takes them as
// UTF-16 (its code page would garble every name beyond ASCII), while a pipe or a file gets the
// UTF-8 bytes as they are, on every system.

#include <cstdio>
#include <string_view>

namespace logtool {

// False where the stream refused the text.
bool writeText(std::FILE* stream, std::string_view utf8);

} // namespace logtool
