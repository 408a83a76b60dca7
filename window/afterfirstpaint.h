#pragma once

#include <functional>

class QWidget;

namespace window {

// Runs `then` once, from the event loop, right after the window's first paint: for what the
// first frame does not show, so that the window is as quick to appear as a window of its own.
// Of several, the one asked for last runs first. Nothing runs if the window goes before it.
void afterFirstPaint(QWidget& window, std::function<void()> then);

} // namespace window
