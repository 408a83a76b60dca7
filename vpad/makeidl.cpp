// makeidl OUTPUT: writes the virtual pad's IDL (vpad/typelibsource.h) to OUTPUT. Built and run on
// the build machine while the control is cross-built.
#include "vpad/generatedfile.h"
#include "vpad/typelibsource.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeidl OUTPUT\n");
        return 2;
    }
    return vpad::writeGeneratedFile("makeidl", argv[1], vpad::typeLibrarySource());
}
