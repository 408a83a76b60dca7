#include "win/modulefile.h"

#include <windows.h>

namespace win {

std::wstring moduleFileName(void* module)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(static_cast<HMODULE>(module), path.data(), DWORD(path.size()));
        if (size == 0)
            return {};
        // A name that fills the buffer may have been cut short.
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace win
