#pragma once

#include <string>

namespace win {

// The text for a failed COM call's HRESULT, always ending in its code: "Type mismatch.
// (0x80020005)". The system's own text where it has one (Wine has none for the Automation
// codes), else ours for the codes an Automation call gives, else the code alone.
std::string describeHResult(long hr);

} // namespace win
