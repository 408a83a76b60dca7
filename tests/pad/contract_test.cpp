// The contract table against the COM double's own transcription of it. The double is Windows
// code, but its transcription builds anywhere, so the two are held together here on every run:
// a wrong id, kind, argument or answer in either, a bitmap handle typed as a plain I4, or a
// crossing one of them lacks, fails here rather than as a refusal under Wine.
#include "pad/padcontract.h"
#include "tests/win/penvoxdouble/contract.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using penvoxdouble::Kind;
using penvoxdouble::Type;

constexpr pad::InvokeKind kKinds[] = {pad::InvokeKind::Call, pad::InvokeKind::Get, pad::InvokeKind::Put};

Kind doubleKind(pad::InvokeKind kind)
{
    return kind == pad::InvokeKind::Call ? Kind::Call : kind == pad::InvokeKind::Get ? Kind::Get : Kind::Put;
}

std::string kindName(pad::InvokeKind kind)
{
    return kind == pad::InvokeKind::Call ? "call" : kind == pad::InvokeKind::Get ? "get" : "put";
}

// Types in words, both sides in the double's terms, so that a difference reads as one.
std::string typeName(Type type)
{
    return type == Type::I2 ? "I2" : type == Type::I4 ? "I4" : type == Type::S ? "S" : "bitmap handle";
}

std::string typeName(pad::ArgType type)
{
    return type == pad::ArgType::I2 ? "I2" : type == pad::ArgType::I4 ? "I4" : type == pad::ArgType::S ? "S" : "bitmap handle";
}

template <class Types>
std::string typeNames(const Types& types)
{
    std::string out;
    for (const auto type : types)
        out += (out.empty() ? "" : " ") + typeName(type);
    return out.empty() ? "none" : out;
}

template <class T>
std::string answerName(const std::optional<T>& answer)
{
    return answer ? typeName(*answer) : "nothing";
}

TEST(PadContract, EveryCrossingOfTheTableIsTheDoublesToo)
{
    for (const pad::ContractRow& row : pad::kPadContract) {
        for (const pad::InvokeKind kind : kKinds) {
            if (!row.takes(kind))
                continue;
            SCOPED_TRACE(std::string(row.name) + " " + kindName(kind) + " " + std::to_string(row.id));
            const penvoxdouble::Operation* held = penvoxdouble::findOperation(row.id, doubleKind(kind));
            if (!held) {
                ADD_FAILURE() << "the double has no such crossing";
                continue;
            }
            EXPECT_EQ(typeNames(held->arguments), typeNames(row.argumentsOf(kind)));
            EXPECT_EQ(answerName(held->answer), answerName(row.answerOf(kind)));
        }
    }
}

TEST(PadContract, TheDoubleTakesNothingTheTableLacks)
{
    for (const penvoxdouble::Operation& held : penvoxdouble::contract()) {
        const pad::ContractRow* row = pad::findContractRow(held.id);
        if (!row) {
            ADD_FAILURE() << "the double takes id " << held.id << ", which the table lacks";
            continue;
        }
        bool taken = false;
        for (const pad::InvokeKind kind : kKinds)
            taken = taken || (row->takes(kind) && doubleKind(kind) == held.kind);
        EXPECT_TRUE(taken) << row->name << " (" << held.id << ") is not taken as the double takes it";
    }
}

} // namespace
