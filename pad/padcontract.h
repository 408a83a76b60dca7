#pragma once

// The pad control's contract as one table: for every operation its name, its dispatch id, how
// it is invoked (called, read, written), the type of each argument in order, and the type of
// what it answers. The ids live in this table and nowhere else. PadControl sends each operation
// by its row and is checked against the row when it compiles; the simulated pad answers and
// refuses by the rows, and the Windows adapter reads them to find the bitmap handles it turns
// into native bitmaps. The tests' COM double holds a transcription of its own, and a test holds
// the two against each other.

#include "pad/dispatchtarget.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace pad {

// How an argument or an answer crosses. A bitmap handle travels as an I4 (the picture table's
// handle) and is traced as one; it is a type of its own only here, so that an adapter over a
// real control knows which I4 names a picture.
enum class ArgType : std::uint8_t { I2, I4, S, BitmapHandle };

constexpr ArgType travelsAs(ArgType type) { return type == ArgType::BitmapHandle ? ArgType::I4 : type; }

// The argument types of one operation, in the order they are sent.
class ArgTypes {
public:
    static constexpr std::size_t kMostArguments = 8;

    constexpr ArgTypes() = default;
    constexpr ArgTypes(std::initializer_list<ArgType> types)
    {
        for (const ArgType type : types)
            m_types[m_size++] = type;   // more than kMostArguments does not compile in the table
    }

    constexpr std::size_t size() const { return m_size; }
    constexpr bool empty() const { return m_size == 0; }
    constexpr ArgType operator[](std::size_t i) const { return m_types[i]; }
    constexpr const ArgType* begin() const { return m_types.data(); }
    constexpr const ArgType* end() const { return m_types.data() + m_size; }

    friend constexpr bool operator==(const ArgTypes& a, const ArgTypes& b)
    {
        if (a.m_size != b.m_size)
            return false;
        for (std::size_t i = 0; i < a.m_size; ++i) {
            if (a.m_types[i] != b.m_types[i])
                return false;
        }
        return true;
    }

private:
    std::array<ArgType, kMostArguments> m_types{};
    std::size_t m_size = 0;
};

// The operations, one per row of the table and in its order.
enum class Operation : std::uint8_t {
    ConfigureDisplay,
    SetSignatureWindow,
    SetSignatureBox,
    DrawText,
    DrawBitmap,
    UpdateRegion,
    AddKeyRegion,
    QueryKeyRegion,
    Command109,
    SetFont,
    Command113,
    ClearInk,
    InkCount,
    SignatureData,
    InputWidth,
    InputHeight,
    InputLeft,
    InputTop,
    InputRight,
    InputBottom,
    PadActive,
    SignatureOption,
    PadMode,
};

// The kinds an operation takes, as bits: a method is called; a property is read, written or both.
enum InvokeKinds : std::uint8_t { kCalled = 1, kRead = 2, kWritten = 4 };

struct ContractRow {
    Operation operation;
    std::string_view name;
    int id;
    std::uint8_t kinds;
    ArgTypes arguments;             // of a call or a write; a read takes none
    std::optional<ArgType> answer;  // of a call or a read; none: it returns nothing

    constexpr bool takes(InvokeKind kind) const
    {
        return (kinds & (kind == InvokeKind::Call ? kCalled : kind == InvokeKind::Get ? kRead : kWritten)) != 0;
    }
    // What a crossing of this kind sends and what it gets back.
    constexpr ArgTypes argumentsOf(InvokeKind kind) const { return kind == InvokeKind::Get ? ArgTypes{} : arguments; }
    constexpr std::optional<ArgType> answerOf(InvokeKind kind) const
    {
        return kind == InvokeKind::Put ? std::nullopt : answer;
    }
};

inline constexpr std::array<ContractRow, 23> kPadContract = [] {
    using enum ArgType;
    using enum Operation;
    constexpr std::uint8_t kReadWritten = kRead | kWritten;
    return std::array<ContractRow, 23>{{
        {ConfigureDisplay, "ConfigureDisplay", 99, kCalled, {I2, I2, I2, I2, I2, I2, I2}, {}},
        {SetSignatureWindow, "SetSignatureWindow", 100, kCalled, {I2, I2, I2, I2, I2}, {}},
        {SetSignatureBox, "SetSignatureBox", 101, kCalled, {I2, I2, I2, I2}, {}},
        {DrawText, "DrawText", 103, kCalled, {I2, I2, I2, I2, I2, I2, I2, S}, {}},
        {DrawBitmap, "DrawBitmap", 104, kCalled, {I2, I2, I2, I2, I2, I2, BitmapHandle}, {}},
        {UpdateRegion, "UpdateRegion", 105, kCalled, {I2, I2, I2, I2, I2}, {}},
        {AddKeyRegion, "AddKeyRegion", 106, kCalled, {I2, I2, I2, I2, I2, I2}, {}},
        {QueryKeyRegion, "QueryKeyRegion", 107, kCalled, {I2}, I2},
        {Command109, "Command109", 109, kCalled, {I2}, {}},
        {SetFont, "SetFont", 111, kCalled, {I4, I4, I4, I2, I2, I2, S}, {}},
        {Command113, "Command113", 113, kCalled, {I2}, {}},
        {ClearInk, "ClearInk", 67, kCalled, {}, {}},
        {InkCount, "InkCount", 70, kRead, {}, I2},
        {SignatureData, "SignatureData", 49, kReadWritten, {S}, S},
        {InputWidth, "InputWidth", 5, kWritten, {I2}, {}},
        {InputHeight, "InputHeight", 6, kWritten, {I2}, {}},
        {InputLeft, "InputLeft", 7, kWritten, {I2}, {}},
        {InputTop, "InputTop", 8, kWritten, {I2}, {}},
        {InputRight, "InputRight", 9, kWritten, {I2}, {}},
        {InputBottom, "InputBottom", 10, kWritten, {I2}, {}},
        {PadActive, "PadActive", 28, kWritten, {I2}, {}},
        {SignatureOption, "SignatureOption", 32, kWritten, {I2}, {}},
        {PadMode, "PadMode", 60, kWritten, {I2}, {}},
    }};
}();

constexpr const ContractRow& contractRow(Operation operation) { return kPadContract[static_cast<std::size_t>(operation)]; }
constexpr int dispatchId(Operation operation) { return contractRow(operation).id; }

// The row of a dispatch id; null for an id the contract does not have.
constexpr const ContractRow* findContractRow(int id)
{
    for (const ContractRow& row : kPadContract) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

namespace contractdetail {
constexpr bool wellFormed()
{
    for (std::size_t i = 0; i < kPadContract.size(); ++i) {
        const ContractRow& row = kPadContract[i];
        if (static_cast<std::size_t>(row.operation) != i || row.kinds == 0 || row.name.empty())
            return false;
        // A call's arguments and a write's value share one column; a property has one value.
        if ((row.kinds & kCalled) && row.kinds != kCalled)
            return false;
        if (!(row.kinds & kCalled) && (row.kinds & kWritten) && row.arguments.size() != 1)
            return false;
        if ((row.kinds & kRead) && !row.answer)
            return false;
        if (row.kinds == kRead && !row.arguments.empty())
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            if (kPadContract[j].id == row.id || kPadContract[j].name == row.name)
                return false;
        }
    }
    return true;
}
} // namespace contractdetail

static_assert(contractdetail::wellFormed(),
              "each row of the pad contract stands at its Operation's place, with an id and a name of its own");

} // namespace pad
