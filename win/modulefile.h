#pragma once

// The file a module of this process was loaded from, whatever its length.

#include <string>

namespace win {

// module is an HMODULE, or null for the program's own file. Empty when the system cannot say;
// GetLastError() tells why.
std::wstring moduleFileName(void* module);

} // namespace win
