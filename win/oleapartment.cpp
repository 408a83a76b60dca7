#include "win/oleapartment.h"

#include "win/comerror.h"

#include <windows.h>
#include <ole2.h>

#include <stdexcept>

namespace win {

OleApartment::OleApartment()
{
    const HRESULT hr = OleInitialize(nullptr);
    if (FAILED(hr))
        throw std::runtime_error("cannot initialise OLE on this thread: " + describeHResult(hr));
}

OleApartment::~OleApartment()
{
    OleUninitialize();
}

} // namespace win
