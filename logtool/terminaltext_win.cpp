/*
 * Asks whether the stream's handle is a console: GetConsoleMode fails for a pipe or file, whose
 * bytes then go through stdio, while console text bypasses stdio's buffer.
 */
#include "logtool/terminaltext.h"

#include "files/utf16.h"

#include <io.h>
#include <windows.h>

#include <string>

namespace logtool {

bool writeText(std::FILE* stream, std::string_view utf8)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
    // What the stream holds goes out first, so the console shows everything in order.
    std::fflush(stream);
    std::wstring text;
    try {
        text = unicode::wtf8ToUtf16(utf8);
    } catch (const unicode::ConversionError&) {
        return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();   // bytes beat nothing
    }
    const wchar_t* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        // A call may write less than it was offered, so the loop advances by written: 20000 units
        // go as 16384, then 3616 if each chunk is taken whole.
        const DWORD chunk = left > 16384 ? 16384 : DWORD(left);
        if (!WriteConsoleW(handle, at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

} // namespace logtool
