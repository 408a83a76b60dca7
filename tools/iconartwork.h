#pragma once

#include "tools/outputfiles.h"

#include <QByteArray>
#include <QDir>
#include <QImage>

#include <array>
#include <vector>

namespace assetgen {

// The sizes of the hicolor theme the icon is drawn at, in pixels square.
inline constexpr std::array<int, 8> kProgramIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The sizes of the Windows icon file: the small icon (16) and the large one (32) at 100, 125,
// 150 and 200 % scaling, and 256 for the biggest views, which Windows also scales down for
// the sizes between.
inline constexpr std::array<int, 8> kWindowsIconSizes{16, 20, 24, 32, 40, 48, 64, 256};

// The program's icon: the brand mark's badge with its cross, without the words, which no one
// could read at 16 pixels. ARGB, transparent outside the badge. Throws std::invalid_argument
// for a size under 16.
QImage drawProgramIcon(int size);

// The same drawing as SVG text on a 256 by 256 view box, with the 256 pixel icon's numbers.
QByteArray programIconSvg();

// Every icon file, encoded, at its place under folder: in a hicolor tree,
// icons/hicolor/SIZExSIZE/apps/ID.png and icons/hicolor/scalable/apps/ID.svg, and the Windows
// programs' pickup-demo.ico. Throws std::runtime_error if an image cannot be encoded.
std::vector<OutputFile> programIconFiles(const QDir& folder);

} // namespace assetgen
