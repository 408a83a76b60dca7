#include "window/realpad.h"

namespace window {

// No pad maker ships a control for this system: the simulated pad is the program's only pad.
bool realPadsExist()
{
    return false;
}

std::unique_ptr<RealPad> openRegisteredPad(const std::string&, const pad::PictureTable&, RealPad::FailureHandler)
{
    return nullptr;
}

void announcePad(const RealPad*, const std::string&)
{
}

} // namespace window
