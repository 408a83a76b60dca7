#pragma once

// The build machine's generators write their output whole or not at all.

#include <string>

namespace vpad {

// Writes text to path; on failure says why on stderr under the program's name, removes what
// was written and returns 1; else 0.
int writeGeneratedFile(const char* program, const char* path, const std::string& text);

} // namespace vpad
