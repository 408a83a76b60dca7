#pragma once

// PENVOXDOUBLE_GEOMETRY names a file that every rectangle the double is given, at its
// activation and at each SetObjectRects, is appended to, one line each, with the client sizes
// of the window the site activated it in and of that window's parent (Penvox1's own window):
//   rectangle 0 0 400 300 site 400 300 parent 400 300
// For the tests that run a whole program at a display scale. A file that cannot be written is
// said on stderr.

#include <windows.h>

namespace penvoxdouble {

void recordGeometry(const RECT& given, HWND site);

} // namespace penvoxdouble
