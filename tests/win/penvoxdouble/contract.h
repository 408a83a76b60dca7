#pragma once

// The pad control's contract as the double holds a control to it, transcribed here on its own
// and not read from the program's table (pad/padcontract.h): a double that read the table could
// not catch a wrong row. A test of the pad core holds the two against each other, so this file
// builds on any system and needs nothing of the program.

#include <optional>
#include <vector>

namespace penvoxdouble {

// The dispatch ids of the control.
enum class Id : int {
    SignatureData = 49,
    ClearInk = 67,
    InkCount = 70,
    InputWidth = 5,
    InputHeight = 6,
    InputLeft = 7,
    InputTop = 8,
    InputRight = 9,
    InputBottom = 10,
    PadActive = 28,
    SignatureOption = 32,
    PadMode = 60,
    ConfigureDisplay = 99,
    SetSignatureWindow = 100,
    SetSignatureBox = 101,
    DrawText = 103,
    DrawBitmap = 104,
    UpdateRegion = 105,
    AddKeyRegion = 106,
    QueryKeyRegion = 107,
    Command109 = 109,
    SetFont = 111,
    Command113 = 113,
};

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

// Every operation, one for each id and kind.
const std::vector<Operation>& contract();

// The operation with this id and kind; null when the contract has none.
const Operation* findOperation(int id, Kind kind);

} // namespace penvoxdouble
