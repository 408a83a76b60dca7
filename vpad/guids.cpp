// The identifiers of widl's header, defined once for the whole control.
#include <windows.h>
#include <initguid.h>

#include <simulatedpad_h.h>   // widl's, from the build folder
