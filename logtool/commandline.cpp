/*
 * Turns the program's arguments into one CommandLine, or throws UsageError with a message that
 * says what was wrong. A first pass handles help, version and --log wherever they stand and
 * collects the other words. The first of those words picks the command, whose branch checks its
 * own arguments and fills in the fields it uses, leaving the others at their defaults. Nothing
 * here opens the log or touches a file, so a mistake in the arguments has no effect on either.
 */
#include "logtool/commandline.h"

#include "logtool/recordtext.h"
#include "pad/wholenumber.h"

#include <QDate>
#include <QString>

#include <cstddef>

namespace logtool {

namespace {

using Command = CommandLine::Command;

std::filesystem::path pathOf(const std::string& argument)
{
    // UTF-8 to the system's own form of a path (UTF-16 on Windows, the bytes elsewhere).
    return std::filesystem::path(QString::fromUtf8(argument.data(), qsizetype(argument.size())).toStdU16String());
}

// Text that is no whole number and numbers below 1 get the same answer, so "0", "-3" and "seven"
// are all usage errors. Callers can rely on a result of at least 1.
std::int64_t recordNumber(const std::string& text)
{
    const std::optional<std::int64_t> number = pad::wholeNumber<std::int64_t>(text);
    if (!number || *number < 1)
        throw UsageError("a record number is a whole number from 1, not " + shownValue(text));
    return *number;
}

// An ISO 8601 calendar date that exists: 2026-12-01.
bool isDate(const std::string& text)
{
    // The length holds the text to the date alone, with no time of day after it. isValid then
    // drops days the calendar does not have: 2026-02-30 has the right length and still fails.
    return text.size() == 10 && QDate::fromString(QString::fromStdString(text), Qt::ISODate).isValid();
}

} // namespace

// For "export 7 --log a.sqlite --png x.png" the first pass sets the log and leaves export, 7,
// --png, x.png in words. The order of the arguments decides between several special ones: the
// first of help and version wins, and an error met before either is thrown instead.
CommandLine readCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    std::vector<std::string> words;   // the command and what follows it, --log taken out
    bool logGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A fresh CommandLine is returned because its default command is Help; whatever was read
        // so far is dropped.
        if (argument == "-h" || argument == "--help")
            return CommandLine{};
        if (argument == "-v" || argument == "--version") {
            line.command = Command::Version;
            return line;
        }
        if (argument == "--log" || argument.starts_with("--log=")) {
            // A flag of its own is needed, since line.log starts with a default and cannot show
            // whether the option was given.
            if (logGiven)
                throw UsageError("--log is given twice");
            std::string file;
            if (argument == "--log") {
                if (i + 1 == arguments.size())
                    throw UsageError("--log needs the log's file name");
                // The step forward consumes the file name, so the loop does not see it again as a
                // command or an option.
                file = arguments[++i];
            } else {
                // 6 is the length of "--log=": "--log=a.sqlite" gives "a.sqlite". A bare "--log="
                // gives an empty name, which the next test refuses.
                file = argument.substr(6);
            }
            if (file.empty())
                throw UsageError("--log needs the log's file name");
            line.log = pathOf(file);
            logGiven = true;
            continue;
        }
        words.push_back(argument);
    }
    if (words.empty())
        throw UsageError("no command given");

    const std::string command = words.front();
    std::vector<std::string> rest(words.begin() + 1, words.end());
    // The values an option of the command takes: "--png FILE".
    const auto valueAfter = [&rest](std::size_t& i) -> const std::string& {
        // On entry i is the option's place in rest, and on return the place of its value, so a
        // loop that goes on from i continues after both. A missing value and an empty one are
        // refused alike. The reference returned points into rest.
        if (i + 1 == rest.size() || rest[i + 1].empty())
            throw UsageError(rest[i] + " needs a value");
        return rest[++i];
    };
    // expected is how many words the command has used, and so also the index of the first one too
    // many: "show 7 8" calls noMore(1), and the message names 8.
    const auto noMore = [&rest, &command](std::size_t expected) {
        if (rest.size() > expected)
            throw UsageError(command + " does not take " + shownValue(rest[expected]));
    };

    if (command == "list") {
        line.command = Command::List;
        if (!rest.empty() && rest.front() == "--tsv") {
            line.tsv = true;
            noMore(1);
        } else {
            noMore(0);
        }
    } else if (command == "show") {
        line.command = Command::Show;
        if (rest.empty())
            throw UsageError("show needs a record number");
        line.number = recordNumber(rest.front());
        noMore(1);
    } else if (command == "export") {
        if (rest.empty())
            throw UsageError("export needs a record number and --png, --svg or --inkml FILE, or --csv FILE");
        // Looked at before the record number, because this form has none and "--csv" would be
        // refused as a number. It returns on its own, past the loop that needs a number first.
        if (rest.front() == "--csv") {
            line.command = Command::ExportCsv;
            std::size_t i = 0;
            line.output = pathOf(valueAfter(i));
            noMore(2);
            return line;
        }
        line.command = Command::Export;
        line.number = recordNumber(rest.front());
        for (std::size_t i = 1; i < rest.size(); ++i) {
            // Pointing at the chosen field lets the three options share one check for repeats and
            // one assignment. In "export 7 --png a.png --svg b.svg", i is 1 at --png, valueAfter
            // moves it to 2, and the loop goes on at 3 with --svg.
            std::optional<std::filesystem::path>* target = nullptr;
            if (rest[i] == "--png")
                target = &line.png;
            else if (rest[i] == "--svg")
                target = &line.svg;
            else if (rest[i] == "--inkml")
                target = &line.inkml;
            else if (rest[i] == "--csv")
                throw UsageError("export --csv writes every record: it takes no record number");
            else
                throw UsageError("export does not take " + shownValue(rest[i]));
            // A field that already holds a path was set by an earlier turn of the loop. rest[i]
            // still names the option here, since valueAfter has not yet moved i.
            if (*target)
                throw UsageError(rest[i] + " is given twice");
            *target = pathOf(valueAfter(i));
        }
        // Catches "export 7" with nothing after it, which never enters the loop and would
        // otherwise write nothing without a word.
        if (!line.png && !line.svg && !line.inkml)
            throw UsageError("export " + rest.front() + " needs --png, --svg or --inkml FILE");
    } else if (command == "report") {
        line.command = Command::Report;
        if (rest.empty() || rest.front().empty())
            throw UsageError("report needs the folder to write the report into");
        line.output = pathOf(rest.front());
        noMore(1);
    } else if (command == "verify") {
        line.command = Command::Verify;
        noMore(0);
    } else if (command == "purge") {
        line.command = Command::Purge;
        // --before must be spelled out, so a purge never runs on a bare date or with no limit at
        // all. The two words it needs are the option and its date, hence noMore(2) below.
        if (rest.empty() || rest.front() != "--before")
            throw UsageError("purge needs --before DATE");
        std::size_t i = 0;
        line.before = valueAfter(i);
        if (!isDate(line.before))
            throw UsageError("--before takes a date as 2026-12-01, not " + shownValue(line.before));
        noMore(2);
    } else {
        throw UsageError("no command " + shownValue(command) + " (list, show, export, report, verify or purge)");
    }
    return line;
}

// The default log, the commands and the exit statuses told here are set in code elsewhere, so a
// change to one of those needs a change to this text as well.
std::string usageText()
{
    return "Usage: pickup-log [--log FILE] COMMAND\n"
           "Reads, exports, verifies and purges the signature log of pickup-demo, an SQLite database\n"
           "of signed pickups (pickups.sqlite in the working folder unless --log names another).\n"
           "\n"
           "Commands:\n"
           "  list [--tsv]               One line a record: number, time, name, prescription,\n"
           "                             insurer, choices, pad, points (--tsv: tab-separated,\n"
           "                             with a header line, for scripts).\n"
           "  show N                     Every field of record N, its ink and its digest.\n"
           "  export N --png FILE        Record N's signature as a picture (PNG),\n"
           "  export N --svg FILE        as SVG,\n"
           "  export N --inkml FILE      or as its pen data in W3C InkML.\n"
           "  export --csv FILE          Every record without its ink, as CSV (RFC 4180).\n"
           "  report DIR                 An HTML page of every record with its signature\n"
           "                             (DIR/index.html and a PNG for each), for an audit.\n"
           "  verify                     Checks the records' chain of digests.\n"
           "  purge --before DATE        Removes the records written before DATE (2026-12-01),\n"
           "                             leaving a checkpoint the chain continues from.\n"
           "\n"
           "Options:\n"
           "  --log FILE                 The log to read (default: pickups.sqlite).\n"
           "  -h, --help                 Show this help.\n"
           "  -v, --version              Show the program's version.\n"
           "\n"
           "Exit status: 0 when the command went through (for verify: the chain holds), 1 when it\n"
           "failed (for verify: the chain is broken), 2 for a usage error.\n";
}

} // namespace logtool
