#pragma once

// pickup-log's commands on an open log. What a command says goes to out; a failure throws
// (pickuplog::LogError, files::FileError, CommandError), and the program answers it with its
// message and status 1. Every file a command writes is put in place whole.

#include "logtool/commandline.h"

#include <cstdio>
#include <stdexcept>

namespace logtool {

class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The command's exit status: 0, or 1 where verify finds the chain broken.
int runCommand(const CommandLine& line, std::FILE* out);

} // namespace logtool
