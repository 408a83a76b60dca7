#pragma once

// The virtual pad: one COM object that stands where a pad control stands, with the simulated
// pad (sim::SimulatedPad, unchanged) behind it.
//
// A host's Invoke is bound through the type information of the embedded library (the member by
// its memid and the flags' kind), each argument dereferenced and coerced to its declared type
// as the system's type-library dispatch does, and handed to the device as one crossing. A
// bitmap handle is a native HBITMAP of at most 16777216 pixels (4096 x 4096): its pixels are
// read into a picture of the control's own table, whose handle the device is given; a larger
// one is refused as the device refuses. What the device refuses comes back as
// DISP_E_EXCEPTION with its message (Err.Number 5 in a script). The device's events are posted
// to a message-only window of the object on the creating thread and fired to every connected
// sink when the host next pumps messages, never inside a call. Hosted in place it shows the
// display in the host's rectangle; the pad's own window opens at the first crossing that reaches
// the device or at activation, and again when PadActive is put to 1 while it is hidden.
// Everything runs on one thread, a single-threaded apartment: the one the first pad was made on.

#include <windows.h>

namespace vpad {

// Makes a virtual pad and answers riid of it. A failure (Qt cannot start, the log cannot be
// opened) is E_FAIL, and a pad asked for on another thread than the first one's
// RPC_E_WRONG_THREAD, with its reason in the thread's error info and on the standard error.
HRESULT createVirtualPad(REFIID riid, void** object);

} // namespace vpad
