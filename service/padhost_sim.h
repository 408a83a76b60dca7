#pragma once

// The simulated pad as the service's pad, on every system: the device behind one target that
// stays while power-on makes a new device, and, where asked for, the pad's own window.

#include "service/padhost.h"

#include <memory>

namespace padservice {

// Needs a QApplication; with choice.padWindow, one whose platform shows windows.
std::unique_ptr<PadHost> openSimulatedPad(const PadChoice& choice);

} // namespace padservice
