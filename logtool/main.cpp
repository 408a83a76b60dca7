// pickup-log [--log FILE] COMMAND: reads, exports, verifies and purges the signature log.
// Exit status: 0 when the command went through, 1 when it failed (or verify found the chain
// broken), 2 for a usage error.
#include "logtool/commandline.h"
#include "logtool/logcommands.h"
#include "logtool/privatefiles.h"
#include "logtool/terminaltext.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

void fail(const std::string& message)
{
    logtool::writeText(stderr, "pickup-log: " + message + "\n");
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments as the system has them (Windows: its UTF-16 command line), as UTF-8.
    const QCoreApplication application(argc, argv);
    std::vector<std::string> arguments;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.push_back(given[i].toStdString());

    logtool::CommandLine line;
    try {
        line = logtool::readCommandLine(arguments);
    } catch (const logtool::UsageError& error) {
        fail(error.what());
        logtool::writeText(stderr, "Try pickup-log --help.\n");
        return kUsageError;
    }
    if (line.command == logtool::CommandLine::Command::Help) {
        logtool::writeText(stdout, logtool::usageText());
        return 0;
    }
    if (line.command == logtool::CommandLine::Command::Version) {
        logtool::writeText(stdout, "pickup-log " PICKUP_VERSION "\n");
        return 0;
    }
    logtool::keepOutputsPrivate();
    try {
        const int status = logtool::runCommand(line, stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            fail("cannot write to the standard output");
            return kFailure;
        }
        return status;
    } catch (const std::exception& error) {
        // LogError, FileError and CommandError all name the file and the reason.
        std::fflush(stdout);
        fail(error.what());
        return kFailure;
    }
}
