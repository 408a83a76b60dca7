#include "service/padhost.h"

#include "service/padhost_sim.h"

#include <stdexcept>

namespace padservice {

// No pad maker ships a control for this system: the simulated pad is the service's only pad.
std::unique_ptr<PadHost> openPad(const PadChoice& choice, std::function<void(const std::string&)>)
{
    if (!choice.progId.empty())
        throw std::runtime_error("--pad " + choice.progId
                                 + ": a registered pad control exists only on Windows; here the pad is the simulated one");
    return openSimulatedPad(choice);
}

} // namespace padservice
