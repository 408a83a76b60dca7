/*
 * Carries out a command that has already been read: opens the log, calls it for records, verdict
 * or purge, and writes the answer to a stream or to files. runCommand is the way in and gives the
 * exit status, with 1 kept for a broken chain. Other failures leave as exceptions for the caller
 * to answer. The helpers above it fetch one record or fail, and write the exports so that output
 * files are put in place only once their contents are complete.
 */
#include "logtool/logcommands.h"

#include "files/fileerror.h"
#include "files/filereplacement.h"
#include "logtool/auditreport.h"
#include "logtool/recordtext.h"
#include "logtool/terminaltext.h"
#include "pickuplog/pickuplog.h"
#include "pickuplog/signatureink.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace logtool {

namespace {

using Command = CommandLine::Command;
using pickuplog::PickupLog;
using pickuplog::PickupRecord;

void write(std::FILE* out, const std::string& text)
{
    // A refused write shows in the stream's error state, which the program checks at its end.
    writeText(out, text);
}

// Gives a record or throws, so callers need no test of their own. The move matters because *record
// is not moved by itself on return: without it the ink and pictures would be copied.
PickupRecord recordOf(const PickupLog& log, std::int64_t number)
{
    std::optional<PickupRecord> record = log.record(number);
    if (!record)
        throw CommandError(files::pathText(log.file()) + ": no record " + std::to_string(number));
    return std::move(*record);
}

void exportInk(const PickupLog& log, const CommandLine& line)
{
    const PickupRecord record = recordOf(log, line.number);
    if (!record.ink)
        throw CommandError(files::pathText(log.file()) + ": record " + std::to_string(line.number)
                           + "'s ink is not the simulated pad's format: it is kept as its text alone, with no picture or pen data to export");
    const std::string text = pickuplog::wtf8OfUnits(record.signatureUnits);
    // Every output written before any is put in place: a failure leaves none of them.
    std::vector<std::unique_ptr<files::FileReplacement>> outputs;
    // Writes the bytes straight away instead of keeping the view, because the picture and texts
    // passed in are gone before the commits below.
    const auto add = [&outputs](const std::filesystem::path& file, std::string_view bytes) {
        outputs.push_back(std::make_unique<files::FileReplacement>(file));
        outputs.back()->write(bytes);
    };
    if (line.png) {
        const std::vector<unsigned char> png = largePicture(record);
        // The picture is handled first, so ink that cannot be drawn ends the command before any
        // replacement has been started.
        if (png.empty())
            throw CommandError(files::pathText(log.file()) + ": record " + std::to_string(line.number)
                               + "'s ink could not be drawn");
        add(*line.png, {reinterpret_cast<const char*>(png.data()), png.size()});
    }
    if (line.svg)
        add(*line.svg, pickuplog::inkSvg(text));
    if (line.inkml)
        add(*line.inkml, pickuplog::inkInkml(text));
    // Reached only when every output asked for has been written without an exception.
    for (const auto& output : outputs)
        output->commit();
}

// The whole text is gathered first and the file replaced once at the end. A log without records
// gives a file with the header alone.
void exportCsv(const PickupLog& log, const std::filesystem::path& file)
{
    std::string csv = csvHeader();
    for (const PickupRecord& record : log.list())
        csv += csvLine(record);
    files::replaceFile(file, csv);
}

} // namespace

// Returns 0 when the command went through, including a purge that found nothing to remove, and 1
// when verify finds the chain broken.
int runCommand(const CommandLine& line, std::FILE* out)
{
    switch (line.command) {
    case Command::Help:
    case Command::Version: return 0;   // answered before the log is opened
    default: break;
    }

    // Help and Version have returned by now, so they work even where there is no log to open.
    PickupLog log(line.log, PickupLog::Mode::OpenExisting);
    switch (line.command) {
    case Command::List: {
        const std::vector<PickupRecord> records = log.list();
        // Tested before the empty case, so a script gets the header line even from an empty log
        // and never the sentence meant for people.
        if (line.tsv) {
            std::string text = tsvHeader();
            for (const PickupRecord& record : records)
                text += tsvLine(record);
            write(out, text);
        } else if (records.empty()) {
            write(out, "the log holds no records\n");
        } else {
            write(out, listLines(records));
        }
        return 0;
    }
    case Command::Show: write(out, showText(recordOf(log, line.number))); return 0;
    case Command::Export: exportInk(log, line); return 0;
    case Command::ExportCsv: exportCsv(log, line.output); return 0;
    case Command::Report: {
        const ReportWritten written = writeReport(log, line.output);
        write(out, "wrote " + files::pathText(line.output / "index.html") + ": " + counted(std::uint64_t(written.records), "record")
                       + ", " + counted(std::uint64_t(written.pictures), "picture") + "\n");
        return 0;
    }
    case Command::Verify: {
        const pickuplog::Verdict verdict = log.verify();
        // A broken chain is an answer and not an exception: the reason goes to the same stream as
        // a good verdict, and only the status differs. The checkpoint is left out then.
        if (!verdict.holds) {
            write(out, "the chain is broken: " + verdict.how + "\n");
            return 1;
        }
        write(out, "the chain holds: " + counted(std::uint64_t(verdict.records), "record") + "\n");
        const std::vector<pickuplog::Checkpoint> checkpoints = log.checkpoints();
        if (!checkpoints.empty()) {
            // Only the last checkpoint is named, as the one the remaining records follow on from;
            // the report lists them all.
            const pickuplog::Checkpoint& last = checkpoints.back();
            write(out, "it continues from the checkpoint of " + last.timeUtc + " (records to "
                           + std::to_string(last.lastRemoved) + " removed)\n");
        }
        return 0;
    }
    case Command::Purge: {
        // An empty result means that no record was old enough, and so there is no checkpoint to
        // describe.
        const std::optional<pickuplog::Checkpoint> checkpoint = log.purgeBefore(line.before);
        if (!checkpoint)
            write(out, "no records before " + line.before + ": nothing removed\n");
        else
            write(out, "removed " + counted(std::uint64_t(checkpoint->removed), "record") + " before " + line.before
                           + " (to record " + std::to_string(checkpoint->lastRemoved)
                           + "); the checkpoint left carries the chain on\n");
        return 0;
    }
    default: return 0;
    }
}

} // namespace logtool
