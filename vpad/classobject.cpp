// The control's one class: a class object that makes virtual pads and holds the DLL while a
// reference to it stands, and LockServer's count, which with the objects' keeps Qt and the DLL
// (vpad/qthost.h).
#include "vpad/classobject.h"

#include "vpad/qthost.h"
#include "vpad/virtualpad.h"
#include "win/classfactory.h"

#include <simulatedpad_h.h>   // widl's, from the build folder

namespace vpad {

namespace {

class SimulatedPadClass final : public win::ClassFactory<SimulatedPadClass> {
public:
    SimulatedPadClass() : ClassFactory(createVirtualPad, lockServer) {}

private:
    friend ComObject;
    ~SimulatedPadClass() = default;

    ClassObjectUse m_use;
};

} // namespace

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    return SimulatedPadClass::classObject(CLSID_SimulatedPad, clsid, riid, object);
}

bool canUnloadNow() { return moduleUnused(); }

} // namespace vpad
