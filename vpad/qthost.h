#pragma once

// Qt for the control. In a host that has its own application object (our programs) the control
// uses it and never deletes it. In a host without Qt (a script host, a plain Win32 program) the
// first object starts Qt as a plug-in: Qt::AA_PluginApplication (the host's DPI awareness is
// left alone), plugins from the control's own folder rather than the host program's, the
// program's "Arial"; and the application goes when the last object and the last lock have gone,
// never in DllMain, so a host may create, release and create again. No event loop and no thread
// of the control's own: its windows are native and live on the host's message loop.
// One thread, the host's: the count is not guarded.

namespace vpad {

// An object begins: Qt is started if nothing runs it. Throws std::runtime_error when it cannot be.
void objectStarted();
void objectEnded();
void lockServer(bool lock);
// No object and no lock is left.
bool qtUnused();
// Whether the application object is the control's own (tests: it was started as a plug-in).
bool ownsApplication();

} // namespace vpad
