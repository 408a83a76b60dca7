// pickup-replay --pickup-log as a real process: the record a signed scenario leaves, the trace it
// leaves unchanged, and the failures that keep the thank-you from the pad.
#include "pickuplog/pickuplog.h"
#include "pickuplog/signatureink.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pickuplog::PickupLog;
using pickuplog::PickupRecord;

constexpr const char* kThankYou = "Thank You For Signing!";
constexpr const char* kFixedTime = "2027-01-04T08:15:30.250Z";

struct Outcome {
    int status = -1;
    std::string err;
    std::optional<std::string> trace;   // none where no trace was written
};

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// pickup-replay on a scenario of tests/scenarios, in folder, with the trace in folder/trace;
// `wrapper` goes before the program (a mount namespace), `timeZone` is its TZ where given.
Outcome replay(const fs::path& folder, const std::string& scenario, const QStringList& arguments,
               const QStringList& wrapper = {}, const QString& timeZone = {})
{
    QStringList command = wrapper;
    command << QStringLiteral(PICKUP_REPLAY)
            << QString::fromStdString((fs::path(PICKUP_SCENARIOS) / (scenario + ".txt")).string())
            << QStringLiteral("--trace") << QString::fromStdString((folder / "trace").string()) << arguments;
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    // Qt warns on stderr without a runtime folder of the user's: the one message must be all.
    const fs::path runtime = folder / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    if (!timeZone.isEmpty())
        environment.insert(QStringLiteral("TZ"), timeZone);
    process.setProcessEnvironment(environment);
    process.start(command.front(), command.mid(1));
    Outcome run;
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "pickup-replay " << scenario << " did not end within 60 s";
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError().toStdString();
    if (fs::exists(folder / "trace"))
        run.trace = fileText(folder / "trace");
    return run;
}

QStringList logArguments(const fs::path& log)
{
    return {QStringLiteral("--pickup-log"), QString::fromStdString(log.string()), QStringLiteral("--pickup-log-time"),
            QString::fromLatin1(kFixedTime), QStringLiteral("--pickup-log-version"), QStringLiteral("9.8.7")};
}

std::vector<PickupRecord> records(const fs::path& log)
{
    const PickupLog opened(log, PickupLog::Mode::OpenExisting);
    std::vector<PickupRecord> whole;
    for (const PickupRecord& listed : opened.list())
        whole.push_back(opened.record(listed.number).value());
    EXPECT_TRUE(opened.verify().holds) << opened.verify().how;
    return whole;
}

// The ink text of the last SignatureData read in a trace: what the OK kept.
std::string lastInkText(const std::string& trace)
{
    const std::string marker = "get 49 -> S:\"";
    const std::size_t at = trace.rfind(marker);
    EXPECT_NE(at, std::string::npos) << "no SignatureData read in the trace";
    std::string text;
    for (std::size_t i = at + marker.size(); i < trace.size() && trace[i] != '"'; ++i) {
        if (trace[i] == '\\' && i + 1 < trace.size() && trace[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += trace[i];
        }
    }
    return text;
}

struct SignedRow {
    const char* scenario;
    const char* name;
    const char* number;
    const char* insurance;
    bool easyOffCaps;
    bool declineCounseling;
    std::uint64_t points;
    std::uint64_t strokes;
};

// Every scenario of tests/scenarios that ends signed and has its trace; a value left out is what
// the box shows from the start.
const SignedRow kSignedRows[] = {
    {"signed-pickup", "Jane Doe", "112233445", "CBA Group", true, false, 5, 1},
    {"clear-while-signing", "John Doe", "123456789", "XYZ Insurance", false, false, 3, 1},
    {"repeated-begin", "Dan Pellor", "555555555", "CBA Group", false, false, 3, 1},
    {"unsigned-then-signed", "Carl Ostby", "998877665", "ZZZ Insurance", false, true, 4, 1},
};

TEST(ReplayPickupLog, ASignedScenarioKeepsItsRecordAndTheSameTrace)
{
    for (const SignedRow& row : kSignedRows) {
        SCOPED_TRACE(row.scenario);
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        const Outcome run = replay(folder, row.scenario, logArguments(folder / "log.sqlite"));
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(run.trace);
        EXPECT_EQ(*run.trace, fileText(fs::path(PICKUP_SCENARIOS) / (std::string(row.scenario) + ".trace")))
            << "the log changed the trace";

        const std::vector<PickupRecord> kept = records(folder / "log.sqlite");
        ASSERT_EQ(kept.size(), 1u);
        const PickupRecord& record = kept.front();
        EXPECT_EQ(record.number, 1);
        EXPECT_EQ(record.timeUtc, kFixedTime);
        EXPECT_EQ(record.localOffsetMinutes, 0);
        EXPECT_EQ(record.customerName, row.name);
        EXPECT_EQ(record.prescriptionNumber, row.number);
        EXPECT_EQ(record.insuranceProvider, row.insurance);
        EXPECT_EQ(record.easyOffCaps, row.easyOffCaps);
        EXPECT_EQ(record.declineCounseling, row.declineCounseling);
        EXPECT_EQ(record.pad, pickuplog::PadKind::Simulated);
        EXPECT_EQ(record.progId, "");
        EXPECT_EQ(record.programVersion, "9.8.7");
        EXPECT_EQ(pickuplog::wtf8OfUnits(record.signatureUnits), lastInkText(*run.trace));
        ASSERT_TRUE(record.ink);
        EXPECT_EQ(record.ink->points, row.points);
        EXPECT_EQ(record.ink->strokes, row.strokes);
        EXPECT_FALSE(record.ink->padPng.empty());
        EXPECT_FALSE(record.ink->largePng.empty());
    }
}

TEST(ReplayPickupLog, WithoutTheOptionNothingIsKept)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const Outcome run = replay(folder, "signed-pickup", {});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".sqlite") << entry.path();
}

// Unstamped, a record says when it was written, in UTC and with the local offset then, and by
// which version; runs one after another add to one chain.
TEST(ReplayPickupLog, RecordsTheTimeOfTheOkAndThisVersionAndAppends)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path log = folder / "pickups.sqlite";
    const QStringList plain{QStringLiteral("--pickup-log"), QString::fromStdString(log.string())};
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    // POSIX zones, so that no zone database is needed: UTC, then 5 h 30 min east of it.
    ASSERT_EQ(replay(folder, "signed-pickup", plain, {}, QStringLiteral("UTC0")).status, 0);
    ASSERT_EQ(replay(folder, "repeated-begin", plain, {}, QStringLiteral("IST-5:30")).status, 0);
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    const std::vector<PickupRecord> kept = records(log);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].customerName, "Jane Doe");
    EXPECT_EQ(kept[1].customerName, "Dan Pellor");
    EXPECT_EQ(kept[1].number, 2);
    EXPECT_EQ(kept[0].localOffsetMinutes, 0);
    EXPECT_EQ(kept[1].localOffsetMinutes, 330);
    for (const PickupRecord& record : kept) {
        const QDateTime at = QDateTime::fromString(QString::fromStdString(record.timeUtc), Qt::ISODateWithMs);
        EXPECT_TRUE(at.isValid() && at >= before && at <= after) << record.timeUtc;
        EXPECT_EQ(record.timeUtc.size(), 24u) << "not to the millisecond, in UTC: " << record.timeUtc;
        EXPECT_EQ(record.programVersion, PICKUP_VERSION);
    }
}

// One SQL statement on the log, as another program would run it.
void sql(const fs::path& log, const char* statement)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(log.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// What a failing run must show: status 1, one message naming the log, no thank-you on the pad,
// and the log as it was.
void expectFailureKeepingTheLog(const Outcome& run, const fs::path& log, const std::string& before, const char* wanted)
{
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(log.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(wanted), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    if (run.trace) {
        EXPECT_EQ(run.trace->find(kThankYou), std::string::npos) << "the summary was shown";
    }
    EXPECT_EQ(fileText(log), before) << "the log was changed";
}

TEST(ReplayPickupLog, AFileThatIsNotALogIsRefusedBeforeTheRunAndLeftAlone)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path log = folder / "notes.txt";
    std::ofstream(log) << "shopping: milk, bread\n";
    const Outcome run = replay(folder, "signed-pickup", logArguments(log));
    expectFailureKeepingTheLog(run, log, "shopping: milk, bread\n", "pickup-replay: ");
    EXPECT_FALSE(run.trace) << "a trace was written before the log was refused";
}

TEST(ReplayPickupLog, ALogOfANewerVersionIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path log = folder / "pickups.sqlite";
    ASSERT_EQ(replay(folder, "signed-pickup", logArguments(log)).status, 0);
    sql(log, "PRAGMA user_version = 1000");
    const std::string before = fileText(log);
    fs::remove(folder / "trace");
    expectFailureKeepingTheLog(replay(folder, "repeated-begin", logArguments(log)), log, before, "pickup-replay: ");
}

// Another program holds the write lock past the busy timeout: the record cannot be written at the
// OK, and the thank-you is not shown.
TEST(ReplayPickupLog, ALockedLogFailsTheOkAndKeepsTheEarlierRecords)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path log = folder / "pickups.sqlite";
    ASSERT_EQ(replay(folder, "signed-pickup", logArguments(log)).status, 0);
    fs::remove(folder / "trace");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(log.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Outcome run = replay(folder, "repeated-begin", logArguments(log));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.rfind("pickup-replay: cannot keep the signature in \"" + log.string() + "\": ", 0), 0u) << run.err;
    ASSERT_TRUE(run.trace);
    EXPECT_NE(run.trace->find("get 49 -> S:"), std::string::npos) << "the OK did not read the ink";
    EXPECT_EQ(run.trace->find(kThankYou), std::string::npos) << "the summary was shown";
    const std::vector<PickupRecord> kept = records(log);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].customerName, "Jane Doe");
}

// The log's folder mounted read-only (root writes through permissions): a private mount namespace.
TEST(ReplayPickupLog, AReadOnlyFolderFailsAndKeepsTheEarlierRecords)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || QProcess::execute(unshare, {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare -m)";
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path logFolder = folder / "log";
    fs::create_directory(logFolder);
    const fs::path log = logFolder / "pickups.sqlite";
    ASSERT_EQ(replay(folder, "signed-pickup", logArguments(log)).status, 0);
    fs::remove(folder / "trace");
    const std::string before = fileText(log);
    const QString mounted = QString::fromStdString(logFolder.string());
    const QStringList readOnly{unshare, QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                               QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$@\""), mounted};
    const Outcome run = replay(folder, "repeated-begin", logArguments(log), readOnly);
    expectFailureKeepingTheLog(run, log, before, "pickup-replay: ");
    EXPECT_EQ(records(log).size(), 1u);
}

} // namespace
