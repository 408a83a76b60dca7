/*
 * Builds the refusal's message while keeping id and bare reason separately.
 */
#include "pad/dispatchtarget.h"

namespace pad {

RefusedCall::RefusedCall(int id, const std::string& why)
    : std::runtime_error("pad refused call " + std::to_string(id) + ": " + why)
    , m_id(id)
    , m_why(why)
{
}

} // namespace pad
