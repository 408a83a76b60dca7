#include "tests/win/penvoxdouble/contract.h"

namespace penvoxdouble {

namespace {

std::vector<Type> times(int count, Type type) { return std::vector<Type>(static_cast<std::size_t>(count), type); }

std::vector<Type> join(std::vector<Type> first, const std::vector<Type>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Operation call(Id id, std::vector<Type> arguments, std::optional<Type> answer = std::nullopt)
{
    return {static_cast<int>(id), Kind::Call, std::move(arguments), answer};
}

Operation property(Id id, Kind kind, Type type)
{
    if (kind == Kind::Get)
        return {static_cast<int>(id), kind, {}, type};
    return {static_cast<int>(id), kind, {type}, std::nullopt};
}

} // namespace

const std::vector<Operation>& contract()
{
    static const std::vector<Operation> operations = {
        call(Id::ConfigureDisplay, times(7, Type::I2)),
        call(Id::SetSignatureWindow, times(5, Type::I2)),
        call(Id::SetSignatureBox, times(4, Type::I2)),
        call(Id::DrawText, join(times(7, Type::I2), {Type::S})),
        call(Id::DrawBitmap, join(times(6, Type::I2), {Type::Bitmap})),
        call(Id::UpdateRegion, times(5, Type::I2)),
        call(Id::AddKeyRegion, times(6, Type::I2)),
        call(Id::QueryKeyRegion, {Type::I2}, Type::I2),
        call(Id::Command109, {Type::I2}),
        call(Id::SetFont, join(join(times(3, Type::I4), times(3, Type::I2)), {Type::S})),
        call(Id::Command113, {Type::I2}),
        call(Id::ClearInk, {}),
        property(Id::InkCount, Kind::Get, Type::I2),
        property(Id::SignatureData, Kind::Get, Type::S),
        property(Id::SignatureData, Kind::Put, Type::S),
        property(Id::InputWidth, Kind::Put, Type::I2),
        property(Id::InputHeight, Kind::Put, Type::I2),
        property(Id::InputLeft, Kind::Put, Type::I2),
        property(Id::InputTop, Kind::Put, Type::I2),
        property(Id::InputRight, Kind::Put, Type::I2),
        property(Id::InputBottom, Kind::Put, Type::I2),
        property(Id::PadActive, Kind::Put, Type::I2),
        property(Id::SignatureOption, Kind::Put, Type::I2),
        property(Id::PadMode, Kind::Put, Type::I2),
    };
    return operations;
}

const Operation* findOperation(int id, Kind kind)
{
    for (const Operation& operation : contract()) {
        if (operation.id == id && operation.kind == kind)
            return &operation;
    }
    return nullptr;
}

} // namespace penvoxdouble
