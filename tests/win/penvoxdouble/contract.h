#pragma once

#include <optional>
#include <vector>

namespace penvoxdouble {

enum class Kind { Call, Get, Put };
// Bitmap: an I4 that must be the handle of a GDI bitmap.
enum class Type { I2, I4, S, Bitmap };

// One operation of the pad control's contract, as the double holds it to: the id, how it is
// invoked, the exact type of every argument in order, and what it answers.
struct Operation {
    int id;
    Kind kind;
    std::vector<Type> arguments;
    std::optional<Type> answer;
};

// The operation with this id and kind; null when the contract has none.
const Operation* findOperation(int id, Kind kind);

} // namespace penvoxdouble
