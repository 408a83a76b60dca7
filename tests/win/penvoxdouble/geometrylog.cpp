/*
 * Builds one line of text from a rectangle and the client sizes of a window and its parent, and
 * appends it to a file chosen by an environment variable. Without the variable, recordGeometry
 * returns before it measures or opens anything.
 */
#include "tests/win/penvoxdouble/geometrylog.h"

#include "tests/win/penvoxdouble/environment.h"

#include <cstdio>
#include <optional>
#include <string>

namespace penvoxdouble {

namespace {

std::string clientSize(HWND window)
{
    RECT client{};
    // A null window, such as the parent of a site that has none, reads as "none", so the line
    // keeps its labels.
    if (!window || !GetClientRect(window, &client))
        return "none";
    return std::to_string(client.right - client.left) + " " + std::to_string(client.bottom - client.top);
}

} // namespace

void recordGeometry(const RECT& given, HWND site)
{
    const std::optional<std::wstring> path = environmentVariable(L"PENVOXDOUBLE_GEOMETRY");
    if (!path)
        return;
    const std::string line = "rectangle " + std::to_string(given.left) + " " + std::to_string(given.top) + " "
                           + std::to_string(given.right - given.left) + " " + std::to_string(given.bottom - given.top)
                           + " site " + clientSize(site) + " parent " + clientSize(site ? GetParent(site) : nullptr) + "\n";
    // FILE_APPEND_DATA with OPEN_ALWAYS creates the file or adds at its end, and the share flags
    // let others hold it open.
    const HANDLE file = CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool whole = file != INVALID_HANDLE_VALUE && WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr)
                    && written == line.size();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!whole) {
        std::fprintf(stderr, "penvoxdouble: PENVOXDOUBLE_GEOMETRY: a rectangle could not be written (error %lu)\n", GetLastError());
        std::fflush(stderr);
    }
}

} // namespace penvoxdouble
