#pragma once

// pickup-log's command line, read whole before the log is opened:
//   pickup-log [--log FILE] COMMAND [ARGUMENTS]
// A usage error throws UsageError, which the program answers with status 2.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace logtool {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    enum class Command { Help, Version, List, Show, Export, ExportCsv, Report, Verify, Purge };
    Command command = Command::Help;
    std::filesystem::path log = "pickups.sqlite";   // in the working folder unless --log names one
    bool tsv = false;                                 // list
    std::int64_t number = 0;                          // show, export
    std::optional<std::filesystem::path> png, svg, inkml;   // export N
    std::filesystem::path output;                     // export --csv FILE, report DIR
    std::string before;                               // purge: an ISO 8601 date
};

// arguments without the program's name, as the system gave them (UTF-8; WTF-8 on Windows).
CommandLine readCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace logtool
