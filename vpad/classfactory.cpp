// The control's one class: a factory that makes virtual pads, and LockServer's count, which
// with the objects' keeps Qt and the DLL (vpad/qthost.h).
#include "vpad/classfactory.h"

#include "vpad/qthost.h"
#include "vpad/virtualpad.h"
#include "win/classfactory.h"

#include <simulatedpad_h.h>   // widl's, from the build folder

namespace vpad {

namespace {

win::ClassFactory<> g_factory(CLSID_SimulatedPad, createVirtualPad, lockServer);

} // namespace

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** object) { return g_factory.classObject(clsid, riid, object); }

bool canUnloadNow() { return qtUnused(); }

} // namespace vpad
