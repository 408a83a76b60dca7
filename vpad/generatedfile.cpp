#include "vpad/generatedfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vpad {

int writeGeneratedFile(const char* program, const char* path, const std::string& text)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path, std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path, std::strerror(written ? errno : writeError));
        std::remove(path);
        return 1;
    }
    return 0;
}

} // namespace vpad
