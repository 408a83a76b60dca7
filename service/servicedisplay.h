#pragma once

namespace padservice {

// Whether a window can be shown here, asked before Qt starts (which would abort without one):
// on POSIX an X11 or Wayland display named by the environment, or a platform chosen with
// QT_QPA_PLATFORM; Windows always has its desktop.
bool displayExists();

} // namespace padservice
