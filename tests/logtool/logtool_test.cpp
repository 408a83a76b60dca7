// pickup-log run as a program on a log made here through the log's library: each command's
// output, status and messages, the files it writes, and its report in a headless browser.
#include "pickuplog/pickuplog.h"
#include "pickuplog/signatureink.h"
#include "sim/ink.h"
#include "sim/signaturedata.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using pickuplog::PadKind;
using pickuplog::PickupLog;
using pickuplog::PickupRecord;

// run fills this by position, so the order status, out, err matters: with the two strings swapped
// it would still compile, and the tests would compare the wrong streams.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Two strokes: a line across the upper half and a short one below it.
std::string inkText()
{
    sim::Ink ink;
    // Each entry is the index in points where a stroke begins: points 0 to 2 make the first
    // stroke, 3 and 4 the second. The 5 points and 2 strokes that list, show and the TSV are
    // expected to print come from here.
    ink.strokeStarts = {0, 3};
    ink.points = {{40, 60, 300, 0}, {160, 60, 600, 10}, {280, 60, 900, 20}, {100, 180, 500, 0}, {120, 180, 500, 5}};
    return sim::SignatureData::write(ink);
}

// The fixed fields below appear word for word in the expected outputs, so changing one means
// changing the tables, show3 and the CSV line with it.
PickupRecord record(std::string name, PadKind pad, std::vector<std::uint16_t> units)
{
    PickupRecord r;
    r.timeUtc = "2027-01-02T10:00:00.000Z";
    // In minutes: 60 is printed as +01:00 in the listings.
    r.localOffsetMinutes = 60;
    r.customerName = std::move(name);
    r.prescriptionNumber = "112233445";
    r.insuranceProvider = "CBA Group";
    r.easyOffCaps = true;
    r.pad = pad;
    // The name is filled in for a control alone; SetUp gives the virtual pad's record its name
    // afterwards.
    r.progId = pad == PadKind::Control ? "PENVOXLib.Penvox" : "";
    r.programVersion = "0.1";
    // units is moved from here, so the decoding below has to read r.signatureUnits.
    r.signatureUnits = std::move(units);
    // Decoded as the program does at OK, where the text is the simulated pad's.
    r.ink = pickuplog::decodeInk(pickuplog::wtf8OfUnits(r.signatureUnits));
    return r;
}

// Each test gets a new folder and a log of three records, numbered 1 to 3 in the order SetUp
// appends them. The tests use those numbers directly: 1 has ink of the simulated pad, 2 has data
// that does not decode, and 3 is a day later with both flags set.
class LogTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test's body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(m_dir.isValid());
        // A local, so the library's log object is gone before a test starts the program on the
        // same file.
        PickupLog log(logFile(), PickupLog::Mode::CreateOrOpen);
        log.append(record("Jane Doe", PadKind::Simulated, pickuplog::unitsOfWtf8(inkText())));
        // A control's own binary ink: a lone surrogate and a NUL among its units.
        log.append(record("Ann, \"the\" <b>Tab\tLine\nEnd</b>", PadKind::Control, {0xD800, 0x0000, 0x0041, 0xDFFF}));
        // Dated 3 January, while the first two are of 2 January, so that a purge before 2027-01-03
        // has something to remove and something to keep.
        PickupRecord later = record("Bo Li", PadKind::Virtual, pickuplog::unitsOfWtf8(inkText()));
        later.timeUtc = "2027-01-03T09:30:00.000Z";
        // With easyOffCaps already set, this record shows how list joins two flags with a comma.
        later.declineCounseling = true;
        later.progId = "PickupDemo.SimulatedPad";
        log.append(later);
    }

    // This has to be the name the program looks for by default, since most commands here run
    // without --log.
    std::filesystem::path logFile() const { return std::filesystem::path(m_dir.filePath("pickups.sqlite").toStdString()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // pickup-log ARGUMENTS, in the log's folder, so the default log is the test's.
    Outcome run(const QStringList& arguments) const
    {
        QProcess program;
        program.setWorkingDirectory(m_dir.path());
        program.start(QStringLiteral(PICKUP_LOG_PROGRAM), arguments);
        // EXPECT and not ASSERT, as gtest's ASSERT macros return nothing and this function returns
        // an Outcome. The wait also fails when the program could not be started at all, and a
        // program still running after 60 seconds is killed when the QProcess is destroyed.
        EXPECT_TRUE(program.waitForFinished(60000)) << "pickup-log " << arguments.join(' ').toStdString() << " did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        return {program.exitCode(), program.readAllStandardOutput().toStdString(),
                program.readAllStandardError().toStdString()};
    }

    // Deletes the folder and what is in it when the fixture goes, after each test.
    QTemporaryDir m_dir;
};

// A file that cannot be opened reads as empty, so a missing output shows up as a failed
// comparison. The file is opened without the Text flag, which keeps the CSV's \r\n as it was
// written.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the commands of one table on the same log. Status 0 is a command that did its work, 1 one
// that was understood but could not be carried out, such as an unknown record or an unwritable
// output, and 2 a command line that was refused. No row may change the log, because the later rows
// and the checks after the loop count on its three records.
TEST_F(LogTool, CommandsAnswerWithTheirStatusAndWords)
{
    // Used in two ways: as a log that is no database, and as a plain file standing where
    // notes.txt/one.png needs a folder.
    QFile foreign(path(QStringLiteral("notes.txt")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a database at all, but long enough to be read as one's header\n");
    // Closed here so that the text is on disk before the program reads it.
    foreign.close();

    struct Case {
        const char* name;
        QStringList arguments;
        int status;
        std::string out;   // stdout, whole, where not empty
        // Empty means that stderr must be empty too, whereas an empty out is not compared.
        std::string err;   // a part of stderr, where not empty
    };
    // The part of show's answer that can be written out here. The length of the data and the
    // digest are taken from the log and compared after the loop.
    const std::string show3 = "record              3\n"
                              "time                2027-01-03T09:30:00.000Z (UTC), local time +01:00\n"
                              "customer name       Bo Li\n"
                              "prescription        112233445\n"
                              "insurance provider  CBA Group\n"
                              "easy-off caps       yes\n"
                              "decline counseling  yes\n"
                              "pad                 the virtual pad (PickupDemo.SimulatedPad)\n"
                              "program version     0.1\n";
    // Record 2's name tries the escaping of each form. list puts it in quotes with the tab as \x09
    // and the newline as \n, and pads the other names to its 38 characters; the TSV leaves the
    // quotes plain and writes \t and \n, so a record stays on one line. Its ink does not decode,
    // which list shows as a dash and the TSV as two empty fields.
    const Case cases[] = {
        {"list", {"list"}, 0,
         "1  2027-01-02T10:00:00.000Z  Jane Doe                                112233445  CBA Group  easy-off-caps"
         "                     simulated                 5\n"
         "2  2027-01-02T10:00:00.000Z  \"Ann, \\\"the\\\" <b>Tab\\x09Line\\nEnd</b>\"  112233445  CBA Group  easy-off-caps"
         "                     control:PENVOXLib.Penvox  -\n"
         "3  2027-01-03T09:30:00.000Z  Bo Li                                   112233445  CBA Group  "
         "easy-off-caps,decline-counseling  virtual                   5\n",
         ""},
        {"list_tsv", {"list", "--tsv"}, 0,
         "number\ttime_utc\tlocal_offset\tcustomer_name\tprescription_number\tinsurance_provider\teasy_off_caps\t"
         "decline_counseling\tpad\tprog_id\tpoints\tstrokes\n"
         "1\t2027-01-02T10:00:00.000Z\t+01:00\tJane Doe\t112233445\tCBA Group\tyes\tno\tsimulated\t\t5\t2\n"
         "2\t2027-01-02T10:00:00.000Z\t+01:00\tAnn, \"the\" <b>Tab\\tLine\\nEnd</b>\t112233445\tCBA Group\tyes\tno\t"
         "control\tPENVOXLib.Penvox\t\t\n"
         "3\t2027-01-03T09:30:00.000Z\t+01:00\tBo Li\t112233445\tCBA Group\tyes\tyes\tvirtual\tPickupDemo.SimulatedPad\t5\t2\n",
         ""},
        {"verify", {"verify"}, 0, "the chain holds: 3 records\n", ""},
        {"log_named", {"--log", "pickups.sqlite", "verify"}, 0, "the chain holds: 3 records\n", ""},
        {"version", {"--version"}, 0, "pickup-log " PICKUP_VERSION "\n", ""},
        {"unknown_record", {"show", "9"}, 1, "", "no record 9"},
        {"missing_log", {"--log", "nowhere.sqlite", "list"}, 1, "", "nowhere.sqlite"},
        {"foreign_file", {"--log", "notes.txt", "list"}, 1, "", "notes.txt"},
        {"foreign_ink_export", {"export", "2", "--svg", "two.svg"}, 1, "", "not the simulated pad's format"},
        {"unwritable_output", {"export", "1", "--png", "notes.txt/one.png"}, 1, "", "notes.txt/one.png"},
        {"unwritable_csv", {"export", "--csv", "no/such/folder/all.csv"}, 1, "", "no/such/folder/all.csv"},
        {"no_command", {}, 2, "", "no command given"},
        {"unknown_command", {"erase"}, 2, "", "no command erase"},
        {"bad_number", {"show", "x1"}, 2, "", "not x1"},
        {"zero", {"show", "0"}, 2, "", "not 0"},
        {"export_without_format", {"export", "1"}, 2, "", "needs --png, --svg or --inkml"},
        {"export_format_twice", {"export", "1", "--png", "a", "--png", "b"}, 2, "", "--png is given twice"},
        {"csv_with_number", {"export", "1", "--csv", "a.csv"}, 2, "", "takes no record number"},
        {"bad_date", {"purge", "--before", "2026-02-30"}, 2, "", "not 2026-02-30"},
        {"purge_without_date", {"purge"}, 2, "", "purge needs --before DATE"},
        {"extra_argument", {"verify", "now"}, 2, "", "verify does not take now"},
        {"log_without_file", {"list", "--log"}, 2, "", "--log needs the log's file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        if (!c.out.empty()) {
            EXPECT_EQ(result.out, c.out);
        }
        if (c.err.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
            // One message, beginning with the program's name.
            EXPECT_EQ(result.err.rfind("pickup-log: ", 0), 0u) << result.err;
            // The search starts at 1 to pass over the prefix at 0, so a hit is a second message.
            EXPECT_EQ(result.err.find("pickup-log: ", 1), std::string::npos) << result.err;
        }
    }
    // A refused output leaves nothing behind: no file, no temporary beside it.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("two.svg"))));
    // Hidden is asked for so that a temporary file with a leading dot would show.
    QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    // By prefix and not by whole name, since SQLite may keep a journal beside the database under a
    // longer name.
    left.removeIf([](const QString& name) { return name.startsWith(QLatin1String("pickups.sqlite")); });
    EXPECT_EQ(left, QStringList{QStringLiteral("notes.txt")}) << "the log and notes.txt alone";

    const Outcome shown = run({"show", "3"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out.substr(0, show3.size()), show3);
    // The record is copied out before the temporary log is destroyed. The dereference is unchecked
    // and rests on SetUp having appended three records.
    const PickupRecord third = *PickupLog(logFile(), PickupLog::Mode::OpenExisting).record(3);
    EXPECT_NE(shown.out.find("signature data      " + std::to_string(third.signatureUnits.size()) + " UTF-16 units\n"
                             "ink                 5 points in 2 strokes\n"
                             "digest              " + third.digest + "\n"),
              std::string::npos)
        << shown.out;
    // Data that does not decode is no error for show, which says so in the ink's place.
    EXPECT_NE(run({"show", "2"}).out.find("ink                 not the simulated pad's format"), std::string::npos);
}

// The files the program writes are held against what the library makes of the same ink, so no
// expected picture or markup is stored here.
TEST_F(LogTool, ExportsAreTheLibrarysFormsOfTheInk)
{
    const Outcome exported = run({"export", "1", "--png", "one.png", "--svg", "one.svg", "--inkml", "one.inkml"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const PickupRecord first = *PickupLog(logFile(), PickupLog::Mode::OpenExisting).record(1);
    // Guards the use of first.ink below, which is empty when the data does not decode.
    ASSERT_TRUE(first.ink);
    const QByteArray png = contents(path(QStringLiteral("one.png")));
    // The log's personal data in another form: its owner's alone, as the log is.
    EXPECT_EQ(std::filesystem::status(path(QStringLiteral("one.png")).toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const QImage picture = QImage::fromData(png, "PNG");
    // Needed before the comparison: two null images compare equal, so two unreadable PNGs would
    // pass it.
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture, QImage::fromData(first.ink->largePng.data(), int(first.ink->largePng.size()), "PNG"));
    // Unlike the picture, which is compared after decoding, the two text forms must match byte for
    // byte.
    EXPECT_EQ(contents(path(QStringLiteral("one.svg"))).toStdString(), pickuplog::inkSvg(inkText()));
    EXPECT_EQ(contents(path(QStringLiteral("one.inkml"))).toStdString(), pickuplog::inkInkml(inkText()));

    ASSERT_EQ(run({"export", "--csv", "all.csv"}).status, 0);
    const std::string csv = contents(path(QStringLiteral("all.csv"))).toStdString();
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "number,time_utc,local_offset,customer_name,prescription_number,insurance_provider,easy_off_caps,"
              "decline_counseling,pad,prog_id,program_version,points,strokes,digest");
    // The leading \r\n ties the match to the start of a record. The name is quoted with its own
    // quotes doubled, while its tab and newline stay as they are. After the version 0.1 come the
    // empty points and strokes, then the digest, which is left out here.
    EXPECT_NE(csv.find("\r\n2,2027-01-02T10:00:00.000Z,+01:00,\"Ann, \"\"the\"\" <b>Tab\tLine\nEnd</b>\",112233445,"
                       "CBA Group,yes,no,control,PENVOXLib.Penvox,0.1,,,"),
              std::string::npos)
        << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << "a header, three records, and the newline inside one";
}

TEST_F(LogTool, PurgeLeavesAChainThatHolds)
{
    // The day named is itself kept: records 1 and 2 of 2 January go, record 3 of 09:30 on the 3rd
    // stays.
    const Outcome purged = run({"purge", "--before", "2027-01-03"});
    EXPECT_EQ(purged.status, 0) << purged.err;
    EXPECT_EQ(purged.out, "removed 2 records before 2027-01-03 (to record 2); the checkpoint left carries the chain on\n");
    EXPECT_EQ(run({"purge", "--before", "2027-01-03"}).out, "no records before 2027-01-03: nothing removed\n");
    const Outcome verified = run({"verify"});
    EXPECT_EQ(verified.status, 0);
    // Just the first line is compared, and its count is in the singular.
    EXPECT_EQ(verified.out.substr(0, verified.out.find('\n')), "the chain holds: 1 record");
    // Numbers do not move up after a purge: 1 is gone and the remaining record is still 3.
    EXPECT_EQ(run({"show", "1"}).status, 1);
    EXPECT_EQ(run({"show", "3"}).status, 0);
}

// The tamperings themselves are the log's tests; here, that pickup-log says what verify found.
TEST_F(LogTool, VerifyNamesTheFirstBrokenRecord)
{
    // Changes the name in the database directly, past the library, so the rest of record 2 stays
    // as it was appended.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(logFile().string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET customer_name = 'Eve' WHERE number = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The expected words come from the library's own verdict, and the test adds just that they
    // name record 2.
    const pickuplog::Verdict verdict = PickupLog(logFile(), PickupLog::Mode::OpenExisting).verify();
    ASSERT_FALSE(verdict.holds);
    const Outcome verified = run({"verify"});
    // verify answers a broken chain with status 1, while report, run below on the same log, still
    // ends with 0.
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.out, "the chain is broken: " + verdict.how + "\n");
    EXPECT_NE(verdict.how.find("record 2"), std::string::npos) << verdict.how;
    ASSERT_EQ(run({"report", "audit"}).status, 0) << "a report of a broken log says so";
    EXPECT_NE(contents(path(QStringLiteral("audit/index.html"))).indexOf("The chain is broken: record 2"), -1);
}

// The report's page opened in chromium: every picture loads, every text shows as text.
TEST_F(LogTool, ReportReadsOfflineInABrowser)
{
    // An earlier report's picture of a record purged since goes; a file of another name stays.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("audit")));
    // Opening for writing is enough to create the files, empty. There is no record 99, so its
    // picture is stale, while notes.png does not follow the signature-NUMBER pattern.
    for (const char* name : {"audit/signature-99.png", "audit/notes.png"}) {
        QFile earlier(path(QString::fromLatin1(name)));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    }
    const Outcome reported = run({"report", "audit"});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("audit/signature-99.png"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("audit/notes.png"))));
    ASSERT_EQ(reported.status, 0) << reported.err;
    // The folder's path and its separator are cut off, which leaves audit, as it was given on the
    // command line. Three records give two pictures because record 2 has no ink to draw.
    EXPECT_EQ(reported.out, "wrote " + path(QStringLiteral("audit")).toStdString().substr(m_dir.path().size() + 1)
                                + "/index.html: 3 records, 2 pictures\n");
    const QString page = path(QStringLiteral("audit/index.html"));
    const std::string html = contents(page).toStdString();
    EXPECT_NE(html.find("Ann, &quot;the&quot; &lt;b&gt;Tab\tLine\nEnd&lt;/b&gt;"), std::string::npos);
    // Looks through the whole page, so the report's own markup must not use this tag either.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    const PickupRecord third = *PickupLog(logFile(), PickupLog::Mode::OpenExisting).record(3);
    EXPECT_NE(html.find("The chain holds: 3 records. Its head is record 3, digest <code>" + third.digest + "</code>."),
              std::string::npos);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("audit/signature-1.png"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("audit/signature-3.png"))));

    // The checks above have already counted by now; the skip leaves the test here and drops the
    // browser's part alone.
    if (std::string(PICKUP_CHROMIUM).empty())
        GTEST_SKIP() << "no chromium here (Debian's package chromium): the report was not opened in a browser";
    // A copy of the page beside it that writes what it saw into its title once everything loaded.
    std::string checked = html;
    // The load event comes after each picture has either loaded or failed. A failed one can also
    // be complete, so the width above 0 is what tells them apart. The number called cells counts
    // the rows in the table's body, one for each record.
    const std::string check =
        "<script>window.addEventListener('load', () => { const all = Array.from(document.images);"
        " document.title = 'pictures ' + all.length + ' loaded ' + all.filter(i => i.complete && i.naturalWidth > 0).length"
        " + ' cells ' + document.querySelectorAll('tbody tr').length; });</script>";
    // Goes before the last closing tag. A page without one makes rfind return npos, and insert
    // then throws, which fails the test.
    checked.insert(checked.rfind("</body>"), check);
    const QString checkPage = path(QStringLiteral("audit/check.html"));
    QFile out(checkPage);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(checked.data(), qsizetype(checked.size()));
    out.close();

    QProcess browser;
    // The profile lies in the test's folder, so the user's own is not touched and this one is
    // removed with the folder. --dump-dom prints the page as it stands after its scripts ran,
    // which is how the new title reaches stdout.
    browser.start(QStringLiteral(PICKUP_CHROMIUM),
                  {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--allow-file-access-from-files",
                   "--user-data-dir=" + path(QStringLiteral("chromium-profile")), "--virtual-time-budget=10000",
                   "--dump-dom", QUrl::fromLocalFile(checkPage).toString()});
    ASSERT_TRUE(browser.waitForFinished(120000)) << "chromium did not end within 120 s";
    const std::string dom = browser.readAllStandardOutput().toStdString();
    // The script's own source is in the dump too, but this finished title can be there only if the
    // script ran.
    EXPECT_NE(dom.find("<title>pictures 2 loaded 2 cells 3</title>"), std::string::npos)
        << dom.substr(0, 400) << browser.readAllStandardError().toStdString();
}

} // namespace
