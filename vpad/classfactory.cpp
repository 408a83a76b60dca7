// Placeholder until the control's object lands: no class is served yet.
#include "vpad/classfactory.h"

namespace vpad {

HRESULT getClassObject(REFCLSID, REFIID, void** object)
{
    if (object)
        *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

bool canUnloadNow() { return true; }

} // namespace vpad
