#pragma once

// Qt for the control, and what keeps the control's DLL loaded. In a host that has its own
// application object (our programs) the control uses it and never deletes it. In a host without
// Qt (a script host, a plain Win32 program) the first object starts Qt as a plug-in:
// Qt::AA_PluginApplication (the host's DPI awareness is left alone), plugins from the control's
// own folder rather than the host program's, the program's "Arial"; and the application goes
// when the last object and the last lock have gone, never in DllMain, so a host may create,
// release and create again. No event loop and no thread of the control's own: its windows are
// native and live on the host's message loop.
//
// One thread: the control's is the one its first object was made on (where Qt's application
// lives; Qt cannot move it, nor start again elsewhere, in one process). An object asked for on
// another thread is refused with WrongThread, so a host that registration lets into a second
// apartment is told, not crashed. The counts are atomic only so that such a refusal, or a class
// object held on another thread, counts right; Qt starts and stops on the control's thread alone.

#include <stdexcept>
#include <string>

namespace vpad {

// An object asked for on another thread than the control's.
class WrongThread : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One virtual pad's use of Qt, for the pad's life: a base constructed before and destroyed after
// every Qt object of the pad. The first starts Qt if nothing runs it; Qt goes after the last use
// (and the last lock) has gone. Throws WrongThread off the control's thread, std::runtime_error
// when Qt cannot be started.
class ObjectUse {
public:
    ObjectUse();
    ~ObjectUse();
    ObjectUse(const ObjectUse&) = delete;
    ObjectUse& operator=(const ObjectUse&) = delete;
};

// A class object's hold on the DLL, for the class object's life: DllCanUnloadNow says no while a
// reference to one stands. Starts nothing.
class ClassObjectUse {
public:
    ClassObjectUse();
    ~ClassObjectUse();
    ClassObjectUse(const ClassObjectUse&) = delete;
    ClassObjectUse& operator=(const ClassObjectUse&) = delete;
};

// IClassFactory::LockServer's count; an unlock without its lock undoes nothing.
void lockServer(bool lock);
// No object, class object or lock is left, and no Qt of the control's own stands.
bool moduleUnused();

} // namespace vpad
