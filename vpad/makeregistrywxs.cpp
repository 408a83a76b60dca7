// makeregistrywxs BITS OUTPUT: writes the virtual pad's registry rows as a WiX fragment
// (vpad/registryfragment.h) for the package of BITS (32 or 64) to OUTPUT. Built and run on the
// build machine while the control is cross-built.
#include "vpad/generatedfile.h"
#include "vpad/registryfragment.h"

#include <cstdio>
#include <stdexcept>
#include <string>

int main(int argc, char** argv)
{
    const std::string bits = argc == 3 ? argv[1] : "";
    if (bits != "32" && bits != "64") {
        std::fprintf(stderr, "usage: makeregistrywxs 32|64 OUTPUT\n");
        return 2;
    }
    try {
        return vpad::writeGeneratedFile("makeregistrywxs", argv[2], vpad::registryFragment(std::stoi(bits)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "makeregistrywxs: %s\n", e.what());
        return 1;
    }
}
