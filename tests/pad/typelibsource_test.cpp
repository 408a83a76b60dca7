// The virtual pad's IDL, read back: every row of the contract table is there with its id, kinds
// and types, and nothing else is; the events have dispids of their own.
#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "vpad/typelibsource.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Member {
    std::string attribute;   // "", "propget" or "propput"
    std::string result;
    std::vector<std::string> parameterTypes;
};

std::string_view typeName(pad::ArgType type)
{
    switch (type) {
    case pad::ArgType::I2:
        return "short";
    case pad::ArgType::S:
        return "BSTR";
    default:
        return "long";
    }
}

// The members of one dispinterface, by (id, attribute).
std::map<std::pair<int, std::string>, Member> membersOf(const std::string& idl, const std::string& interfaceName)
{
    const std::size_t start = idl.find("dispinterface " + interfaceName + "\n");
    EXPECT_NE(start, std::string::npos) << interfaceName;
    const std::size_t end = idl.find("};", start);
    std::istringstream body(idl.substr(start, end - start));
    const std::regex line(R"(^\s*\[id\((\d+)\)(?:, (propget|propput))?\] (\w+) (\w+)\((.*)\);$)");
    const std::regex parameter(R"(\[in\] (\w+) \w+)");
    std::map<std::pair<int, std::string>, Member> members;
    for (std::string text; std::getline(body, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, line))
            continue;
        Member member{match[2], match[3], {}};
        const std::string list = match[5];
        for (auto it = std::sregex_iterator(list.begin(), list.end(), parameter); it != std::sregex_iterator(); ++it)
            member.parameterTypes.push_back((*it)[1]);
        const bool fresh = members.emplace(std::pair(std::stoi(match[1]), member.attribute), member).second;
        EXPECT_TRUE(fresh) << text;
    }
    return members;
}

TEST(TypeLibrarySource, HasEveryRowOfTheContractAndNothingElse)
{
    const std::string idl = vpad::typeLibrarySource();
    auto members = membersOf(idl, "_DSimulatedPad");
    for (const pad::ContractRow& row : pad::kPadContract) {
        const std::string answer = row.answer ? std::string(typeName(*row.answer)) : "void";
        std::vector<std::string> arguments;
        for (const pad::ArgType type : row.arguments)
            arguments.emplace_back(typeName(type));
        const std::tuple<std::uint8_t, const char*, std::string, std::vector<std::string>> expected[] = {
            {pad::kCalled, "", answer, arguments},
            {pad::kRead, "propget", answer, {}},
            {pad::kWritten, "propput", "void", arguments},
        };
        for (const auto& [kind, attribute, result, types] : expected) {
            if (!(row.kinds & kind))
                continue;
            const auto found = members.find({row.id, attribute});
            ASSERT_NE(found, members.end()) << row.name << " " << attribute;
            EXPECT_EQ(found->second.result, result) << row.name;
            EXPECT_EQ(found->second.parameterTypes, types) << row.name;
            EXPECT_NE(idl.find(" " + std::string(row.name) + "("), std::string::npos) << row.name;
            members.erase(found);
        }
    }
    EXPECT_TRUE(members.empty()) << members.size() << " members the table does not have";
}

TEST(TypeLibrarySource, EventsAreTheDefaultSourceUnderTheTablesNamesAndDispids)
{
    const std::string idl = vpad::typeLibrarySource();
    auto events = membersOf(idl, "_DSimulatedPadEvents");
    for (const pad::EventRow& event : pad::kPadEvents) {
        SCOPED_TRACE(event.name);
        const auto found = events.find({int(event.dispid), ""});
        ASSERT_NE(found, events.end());
        EXPECT_EQ(found->second.result, "void");
        EXPECT_TRUE(found->second.parameterTypes.empty());
        EXPECT_NE(idl.find("[id(" + std::to_string(event.dispid) + ")] void " + std::string(event.name) + "();"),
                  std::string::npos);
        events.erase(found);
    }
    EXPECT_TRUE(events.empty()) << events.size() << " events the table does not have";
    EXPECT_EQ(pad::eventRow(pad::PadEvent::KeyTouched).name, "KeyTouched");
    EXPECT_EQ(pad::eventRow(pad::PadEvent::PenUp).name, "PenUp");
    EXPECT_NE(idl.find("[default, source] dispinterface _DSimulatedPadEvents;"), std::string::npos);
    EXPECT_NE(idl.find("[default] dispinterface _DSimulatedPad;"), std::string::npos);
}

} // namespace
