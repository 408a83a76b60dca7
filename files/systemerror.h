#pragma once

#include <string>

namespace files {

// The system's text for one of its error codes (errno on POSIX, GetLastError() on Windows), as a
// sentence without its full stop, for a caller that words its own message: "Permission denied",
// "Access denied". "Error 5" where the system has no text for it.
std::string describeSystemError(unsigned long error);

// The system's own text for a message code as it stands, full stop included, less the line end:
// on Windows FormatMessage's for a Win32 error or an HRESULT ("Type mismatch."); empty where the
// system has none.
std::string systemMessageText(unsigned long code);

} // namespace files
