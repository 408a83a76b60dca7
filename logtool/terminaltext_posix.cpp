/*
 * Hands the bytes to stdio; a short write returns false.
 */
#include "logtool/terminaltext.h"

namespace logtool {

bool writeText(std::FILE* stream, std::string_view utf8)
{
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

} // namespace logtool
