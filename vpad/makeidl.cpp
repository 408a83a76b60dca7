// makeidl OUTPUT: writes the virtual pad's IDL (vpad/typelibsource.h) to OUTPUT. Built and run on
// the build machine while the control is cross-built.
#include "vpad/typelibsource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeidl OUTPUT\n");
        return 2;
    }
    const std::string text = vpad::typeLibrarySource();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::fprintf(stderr, "makeidl: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "makeidl: cannot write %s: %s\n", argv[1], std::strerror(written ? errno : writeError));
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
