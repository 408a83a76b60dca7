#pragma once

// The answers the side channel queues beyond an integer's or a plain text's (penvoxdouble.h).
// The log writes texts as their WTF-8 (unicode::utf16ToWtf8), so that a lone surrogate is logged
// (as the trace's \uD800) rather than refused.

#include "tests/win/penvoxdouble/doublestate.h"

#include <cstddef>
#include <string>

struct tagVARIANT;

namespace penvoxdouble {

// Fills out with a floating-point answer (answer.real set); false for any other.
bool realVariant(const Answer& answer, tagVARIANT& out);
// " -> VARTYPE5:2.5" for a floating-point answer.
std::string realAnswerText(const Answer& answer);

} // namespace penvoxdouble
