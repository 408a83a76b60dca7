#pragma once

// The control's registration as the installer writes it: a WiX fragment whose registry rows are
// the rows of vpad/registrationrows.h, with the DLL named by its file's id. Its component group
// (kRegistryComponentGroup) holds one component for the rows of the package's bitness and one
// for the rows both bitnesses share; the shared one is the same component, by GUID, rows and key
// path, in the x64 and the x86 package (each writes it through its own view, where the keys are
// the same), so that with both installed the system keeps its rows until the last of the two is
// removed. Components keep their GUIDs across versions.
// Standard library only: it runs on the build machine.

#include <string>
#include <string_view>

namespace vpad {

inline constexpr std::string_view kRegistryComponentGroup = "SimulatedPadRegistry";
// The folder the components belong to, and the DLL's file, both the main package source's.
inline constexpr std::string_view kInstallFolderId = "INSTALLDIR";
inline constexpr std::string_view kDllFileId = "SimulatedPadDll";

// The whole .wxs file for the package of this bitness (32 or 64).
std::string registryFragment(int bits);

} // namespace vpad
