/*
 * Turns an opened log into a folder for an audit: one HTML page with a row for each record that
 * could be read, and a PNG for each signature that can be drawn. writeReport takes the chain's
 * verdict, the checkpoints and the list of records, then reads each record again by its number,
 * puts its picture in place and adds its row. Head paragraphs and table are joined into one string
 * that goes out after the last picture. The set of picture names gathered on the way then decides
 * which older pictures are removed.
 */
#include "logtool/auditreport.h"

#include "files/fileerror.h"
#include "files/filereplacement.h"
#include "logtool/recordtext.h"
#include "pickuplog/signatureink.h"

#include <QDateTime>

#include <algorithm>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string_view>
#include <system_error>

namespace logtool {

namespace {

using pickuplog::PickupRecord;

// The view borrows the vector's memory, so the vector must outlive it and stay unchanged while it
// is used.
std::string_view bytesOf(const std::vector<unsigned char>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The width and height a PNG's header gives, for the page's layout before the picture loads.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::vector<unsigned char>& png)
{
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then 4 each for width and height. Shorter data gives no size, so the reads below stay
    // inside the vector.
    if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
        return std::nullopt;
    // PNG stores its numbers with the highest byte first: 00 00 02 80 is 2 * 256 + 128 = 640. Each
    // byte is widened to 32 unsigned bits before the shift, since a byte of 0x80 or more moved up
    // by 24 would not fit a signed int.
    const auto word = [&png](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8
             | std::uint32_t(png[at + 3]);
    };
    return std::pair{word(16), word(20)};
}

constexpr std::uint32_t kShownWidth = 320;   // the pad's own width

// For plain text only, which is escaped here. Cells that need a class or hold markup of their own
// are written out in writeReport instead.
std::string cell(const std::string& text)
{
    return "<td>" + htmlEscaped(text) + "</td>";
}

constexpr std::string_view kStyle = R"(body { font-family: sans-serif; margin: 1.5em; color: #111; }
table { border-collapse: collapse; }
th, td { border: 1px solid #999; padding: 0.3em 0.5em; vertical-align: top; text-align: left; }
th { background: #eee; }
td.digest { font-family: monospace; font-size: 0.75em; word-break: break-all; max-width: 16em; }
td.time { white-space: nowrap; }
img { border: 1px solid #ccc; background: #fff; }
.broken { color: #a00; font-weight: bold; }
@media print { body { margin: 0; } tr { break-inside: avoid; } }
)";

// The pictures an earlier report left in dir for records this one no longer has (purged since):
// a purge is meant to take their signatures away too. Only our own names go, and only regular
// files; what cannot be removed stays, as it did before this report.
void removeStalePictures(const std::filesystem::path& dir, const std::set<std::string>& kept)
{
    // regex_match needs the whole name to fit, so signature-7.png matches while
    // signature-7.png.bak and my-signature-7.png are left alone.
    static const std::regex ours("signature-[0-9]+\\.png");
    try {
        std::error_code error;
        // With the error code given, a folder that cannot be opened yields an empty loop. Stepping
        // to the next entry has no such argument and may throw, which is what the catch below is
        // for.
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            // A name the system's narrow form cannot hold (Windows) is not one of ours.
            const std::u8string name8 = entry.path().filename().u8string();
            const std::string name(name8.begin(), name8.end());
            if (std::regex_match(name, ours) && !kept.contains(name) && !entry.is_symlink(error)
                && entry.is_regular_file(error))
                std::filesystem::remove(entry.path(), error);
        }
    } catch (const std::exception&) {
        // The folder could not be read through, or a name not converted: the rest stays.
    }
}

} // namespace

std::string pictureName(std::int64_t number)
{
    return "signature-" + std::to_string(number) + ".png";
}

// Uses the picture that came with the record where there is one, else draws it from the
// signature's text. An empty result stands for no picture, and callers must test for it: the
// report then writes a note in the cell, and the export of a PNG stops with an error.
std::vector<unsigned char> largePicture(const PickupRecord& record)
{
    if (!record.ink)
        return {};
    if (!record.ink->largePng.empty())
        return record.ink->largePng;
    // A record given without its pictures: drawn again from its ink text.
    const std::optional<pickuplog::DecodedInk> ink = pickuplog::decodeInk(pickuplog::wtf8OfUnits(record.signatureUnits));
    return ink ? ink->largePng : std::vector<unsigned char>{};
}

ReportWritten writeReport(const pickuplog::PickupLog& log, const std::filesystem::path& dir)
{
    std::error_code error;
    // A folder that is already there is no error here. The second test catches a path that exists
    // as something else, where the error code may be empty and the message has to be supplied.
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir))
        throw files::FileError(files::FileError::Action::Write, dir,
                               error ? error.message() : std::string("it is not a folder"));

    // Verdict and list are read once, before the loop, while the rows come from later reads. If
    // another program purges in between, the count in the verdict can be higher than the number of
    // rows.
    const pickuplog::Verdict verdict = log.verify();
    const std::vector<pickuplog::Checkpoint> checkpoints = log.checkpoints();
    const std::vector<PickupRecord> listed = log.list();

    ReportWritten written;
    std::set<std::string> pictures;
    std::string rows;
    for (const PickupRecord& entry : listed) {
        const std::optional<PickupRecord> found = log.record(entry.number);
        if (!found)
            continue;   // purged by another program meanwhile
        const PickupRecord& record = *found;
        // Counted after the skip above, so the total matches the rows on the page and not the
        // length of the list.
        ++written.records;
        std::string picture;
        const std::vector<unsigned char> png = largePicture(record);
        if (!png.empty()) {
            // The name is made of fixed letters and digits alone, so it can go into the href and
            // src attributes below without escaping.
            const std::string name = pictureName(record.number);
            files::replaceFile(dir / name, bytesOf(png));
            pictures.insert(name);
            ++written.pictures;
            // Shown at a width the table can hold; the link opens it whole.
            picture = "<a href=\"" + name + "\"><img src=\"" + name + "\" alt=\"The signature of record "
                    + std::to_string(record.number) + "\"";
            // The height keeps the picture's proportions: 640 by 200 is shown as 320 by 200 * 320
            // / 640 = 100. The product is taken in 64 bits because a large height times 320 can
            // pass 32 bits, and a width of zero is left out to avoid dividing by it. Without a
            // size the picture simply has no width and height attributes.
            if (const auto size = pngSize(png); size && size->first > 0)
                picture += " width=\"" + std::to_string(kShownWidth) + "\" height=\""
                         + std::to_string(std::uint64_t(size->second) * kShownWidth / size->first) + "\"";
            picture += "></a>";
        } else {
            picture = "<em>no picture: the ink is not the simulated pad's format; its text alone is kept ("
                    + std::to_string(record.signatureUnits.size()) + " UTF-16 units)</em>";
        }
        // The id lets a link open the page at one record, as index.html#record-7. Text from the
        // record is escaped on its way in, but picture is markup built above and must go in as it
        // is.
        rows += "<tr id=\"record-" + std::to_string(record.number) + "\">" + cell(std::to_string(record.number))
              + "<td class=\"time\">" + htmlEscaped(record.timeUtc) + "</td>" + cell(offsetText(record.localOffsetMinutes)) + cell(record.customerName)
              + cell(record.prescriptionNumber) + cell(record.insuranceProvider)
              + cell(record.easyOffCaps ? "yes" : "no") + cell(record.declineCounseling ? "yes" : "no")
              + cell(padText(record)) + cell(record.programVersion)
              + cell(record.ink ? counted(record.ink->points, "point") + " in " + counted(record.ink->strokes, "stroke")
                                : std::string("-"))
              + "<td class=\"digest\">" + htmlEscaped(record.digest) + "</td><td>" + picture + "</td></tr>\n";
    }

    const std::string logName = files::pathText(log.file());
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Signed pickups: "
                     + htmlEscaped(logName) + "</title>\n<style>\n" + std::string(kStyle) + "</style>\n</head>\n<body>\n"
                     + "<h1>Signed pickups</h1>\n<p>The log <code>" + htmlEscaped(logName) + "</code>, "
                     + counted(std::uint64_t(written.records), "record") + ", reported "
                     + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString() + " by pickup-log "
                     + PICKUP_VERSION + ".</p>\n";
    if (verdict.holds) {
        page += "<p id=\"verdict\">The chain holds: " + counted(std::uint64_t(verdict.records), "record") + ".";
        // A chain cannot tell that its newest records were cut off: its head, kept with the
        // report and compared with the next one, can.
        if (!listed.empty())
            page += " Its head is record " + std::to_string(listed.back().number) + ", digest <code>"
                  + htmlEscaped(listed.back().digest) + "</code>.";
        page += "</p>\n";
    }
    else
        page += "<p id=\"verdict\" class=\"broken\">The chain is broken: " + htmlEscaped(verdict.how) + "</p>\n";
    // Checkpoints are listed whether or not the chain holds, so a reader can see which records
    // were removed on purpose.
    for (const pickuplog::Checkpoint& checkpoint : checkpoints)
        page += "<p class=\"checkpoint\">Checkpoint: " + counted(std::uint64_t(checkpoint.removed), "record") + " before "
              + htmlEscaped(checkpoint.before) + " (up to record " + std::to_string(checkpoint.lastRemoved)
              + ") removed at " + htmlEscaped(checkpoint.timeUtc) + "; the chain continues from <code>"
              + htmlEscaped(checkpoint.chainDigest) + "</code>.</p>\n";
    page += "<table>\n<thead><tr><th>No.</th><th>Time (UTC)</th><th>Local offset</th><th>Customer</th>"
            "<th>Prescription</th><th>Insurance</th><th>Easy-off caps</th><th>Declines counseling</th><th>Pad</th>"
            "<th>Version</th><th>Ink</th><th>Digest</th><th>Signature</th></tr></thead>\n<tbody>\n"
          + rows + "</tbody>\n</table>\n</body>\n</html>\n";
    files::replaceFile(dir / "index.html", page);
    // Comes after the new page is in place: until then the old page may still stand and name these
    // pictures, and a run that stops earlier must not take them from it.
    removeStalePictures(dir, pictures);
    return written;
}

} // namespace logtool
