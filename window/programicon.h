#pragma once

#include <QIcon>

namespace window {

// The program's icon for every window, from the PNGs compiled in (16, 32, 48, 64, 128 and
// 256 pixels square). No image is decoded until a window asks for its size, and no icon engine
// plugin is looked for.
QIcon programIcon();

} // namespace window
