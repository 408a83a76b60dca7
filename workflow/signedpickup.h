#pragma once

#include <functional>
#include <string>

namespace workflow {

// What a signed OK leaves: the three values as Begin was given them (UTF-8), the two choices and
// the ink text exactly as SignatureData gave it (the seam's WTF-8: a control's lone surrogates and
// NULs included).
struct SignedPickup {
    std::string number;
    std::string name;
    std::string insurance;
    bool easyOffCaps = false;
    bool declineCounseling = false;
    std::string inkText;
};

// Keeps a signed pickup before the summary says thank you; throws when it cannot, and the OK
// then fails as any handler does. Given by whoever creates the workflow.
using SignatureKeeper = std::function<void(const SignedPickup& pickup)>;

} // namespace workflow
