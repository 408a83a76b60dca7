#pragma once

#include <string>
#include <string_view>

namespace window {

// "pickup-demo 0.1 for Windows x86 (32-bit)": the program, its version and what it was built
// for, which on Windows says which control bitness it can load.
std::string versionLine(std::string_view program);

// The version alone, "0.1".
std::string programVersion();

} // namespace window
