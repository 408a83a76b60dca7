/*
 * Exercises the pickup log on a real SQLite file, in a fresh temporary folder for each test that
 * needs one. Records are appended, then read back or verified, often through a newly opened log so
 * that the answers come from the file. Each record's digest takes in the digest before it; verify
 * follows that chain, and a purge leaves a checkpoint from which it goes on. Other tests reach the
 * file from outside, with raw SQL, overwritten bytes, a second connection or a child process that
 * is killed or held to limits. What they look for is a clear refusal and records that are still
 * there.
 */
#include "pickuplog/pickuplog.h"
#include "pickuplog/sha256.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pickuplog;
namespace fs = std::filesystem;

namespace {

// The number picks the day, and the purge tests count on it: 0 is January 1st, 4 is the 5th, and 9
// starts again at the 1st. Numbers 0 to 3 also cover the four combinations of the two flags.
PickupRecord sampleRecord(int i = 0)
{
    PickupRecord record;
    record.timeUtc = "2027-01-0" + std::to_string(1 + i % 9) + "T07:55:12.345Z";
    record.localOffsetMinutes = -300;
    // Quotes of both kinds, a newline and a letter outside ASCII, which would show text pasted
    // into SQL or cut at a line end.
    record.customerName = "Zoë O'Brien \"Z\"\n" + std::to_string(i);
    record.prescriptionNumber = "RX-" + std::to_string(1000 + i);
    record.insuranceProvider = "Blue Cross";
    record.easyOffCaps = i % 2 == 0;
    record.declineCounseling = i % 3 == 0;
    record.pad = PadKind::Virtual;
    record.progId = "PickupDemo.SimulatedPad.1";
    record.programVersion = "0.1";
    // A lone high and a lone low surrogate, an embedded NUL, a unit above the surrogates.
    record.signatureUnits = {'v', 0xD800, 0x0000, 'x', 0xDFFF, 0xFFFF, static_cast<std::uint16_t>(i)};
    DecodedInk ink;
    ink.points = 300 + static_cast<std::uint64_t>(i);
    ink.strokes = 3;
    // Only the opening bytes of a PNG; the log has to give them back as they are, zero byte
    // included.
    ink.padPng = {0x89, 'P', 'N', 'G', 0x00, 0x01};
    ink.largePng = {0x89, 'P', 'N', 'G', 0x00, 0x02, 0xff};
    record.ink = ink;
    return record;
}

std::string fileBytes(const fs::path& file)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& file, const std::string& bytes)
{
    // The stream is a temporary, so the bytes are flushed and the file closed by the end of the
    // statement.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Raw SQL on the file, as someone with the file in hand could do.
void rawSql(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    // sqlite3_open makes a missing file, which the case of another program's database relies on. A
    // failed ASSERT leaves this helper alone; the calling test goes on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // Copied before sqlite3_free releases SQLite's own string.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    // Checked after the close, since ASSERT returns at once and would leave the connection open.
    ASSERT_EQ(rc, SQLITE_OK) << text << "\n" << sql;
}

// Turns a LogError into its words, so that tests can compare messages. Other exceptions pass
// through and fail the test.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const LogError& error) {
        return error.what();
    }
    // Stands for success and matches none of the messages the tests expect.
    return "(no error)";
}

class PickupLogTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each has its own folder, removed with its
    // contents when the fixture goes.
    QTemporaryDir dir;
    // Names the file without making it.
    fs::path file() const { return fs::path(dir.path().toStdString()) / "pickups.sqlite"; }
};

TEST_F(PickupLogTest, EveryFieldComesBackAsWrittenAndTheFileIsTheOwnersAlone)
{
    // A signature without decoded ink, whose units begin and end with zero and so would show any
    // trimming.
    PickupRecord foreignInk = sampleRecord(1);
    foreignInk.pad = PadKind::Control;
    foreignInk.progId = "Maker.SigPad.2";
    foreignInk.ink.reset();
    foreignInk.signatureUnits = {0x0000, 0xDC00, 0x0000};
    // The reverse of the record above: ink is there, but the units and the program id are empty.
    PickupRecord simulated = sampleRecord(2);
    simulated.pad = PadKind::Simulated;
    simulated.progId.clear();
    simulated.signatureUnits.clear();

    std::vector<PickupRecord> written;
    {
        PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
        // append returns the record with its number and digest filled in, and these copies are
        // what the file is compared with.
        for (const PickupRecord& record : {sampleRecord(0), foreignInk, simulated})
            written.push_back(log.append(record));
    }
    struct stat status{};
    ASSERT_EQ(::stat(file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(file().string() + "-journal"));

    EXPECT_EQ(written[0].number, 1);
    EXPECT_EQ(written[2].number, 3);
    // The first record has none before it, so its chain starts from 64 zeros.
    EXPECT_EQ(written[0].digest, chainDigest(written[0], std::string(64, '0')));
    EXPECT_EQ(written[1].digest, chainDigest(written[1], written[0].digest));

    // A second log on the same file, so nothing kept by the one that wrote it can answer.
    PickupLog log(file(), PickupLog::Mode::OpenExisting);
    for (const PickupRecord& expected : written) {
        SCOPED_TRACE(expected.number);
        const auto read = log.record(expected.number);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->timeUtc, expected.timeUtc);
        EXPECT_EQ(read->localOffsetMinutes, expected.localOffsetMinutes);
        EXPECT_EQ(read->customerName, expected.customerName);
        EXPECT_EQ(read->prescriptionNumber, expected.prescriptionNumber);
        EXPECT_EQ(read->insuranceProvider, expected.insuranceProvider);
        EXPECT_EQ(read->easyOffCaps, expected.easyOffCaps);
        EXPECT_EQ(read->declineCounseling, expected.declineCounseling);
        EXPECT_EQ(read->pad, expected.pad);
        EXPECT_EQ(read->progId, expected.progId);
        EXPECT_EQ(read->programVersion, expected.programVersion);
        EXPECT_EQ(read->signatureUnits, expected.signatureUnits);
        // Settles that both have ink or both have none before either is dereferenced.
        ASSERT_EQ(read->ink.has_value(), expected.ink.has_value());
        if (expected.ink) {
            EXPECT_EQ(read->ink->points, expected.ink->points);
            EXPECT_EQ(read->ink->strokes, expected.ink->strokes);
            EXPECT_EQ(read->ink->padPng, expected.ink->padPng);
            EXPECT_EQ(read->ink->largePng, expected.ink->largePng);
        }
        EXPECT_EQ(read->digest, expected.digest);
    }
    // A number past the last gives an empty answer, not an error.
    EXPECT_FALSE(log.record(4));

    const auto listed = log.list();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].customerName, foreignInk.customerName);
    // The list leaves out the signature units and the large picture, while the ink's counts stay;
    // record gives the whole.
    EXPECT_TRUE(listed[0].signatureUnits.empty());
    ASSERT_TRUE(listed[0].ink);
    EXPECT_EQ(listed[0].ink->points, 300u);
    EXPECT_TRUE(listed[0].ink->largePng.empty());
    EXPECT_FALSE(listed[1].ink);
    EXPECT_TRUE(log.verify().holds);
}

TEST(CanonicalContent, FieldsCannotRunIntoEachOther)
{
    // Joined without separators, "Ann" and "B1" give the same text as "AnnB" and "1", so the
    // content has to mark where each field ends.
    PickupRecord a = sampleRecord();
    PickupRecord b = a;
    a.customerName = "Ann";
    a.prescriptionNumber = "B1";
    b.customerName = "AnnB";
    b.prescriptionNumber = "1";
    EXPECT_NE(canonicalContent(a), canonicalContent(b));
    PickupRecord c = a;
    c.ink.reset();
    EXPECT_NE(canonicalContent(a), canonicalContent(c));
    // The same record after a different predecessor gets a different digest, which is what ties a
    // record to its place.
    EXPECT_NE(chainDigest(a, std::string(64, '0')), chainDigest(a, std::string(64, '1')));
}

// The processor's SHA-256 against Qt's, across block edges and fed in pieces.
TEST(Sha256, GivesQtsDigestsForEveryLengthAndSplit)
{
    // Printed because the machine decides which implementation this run has tested.
    std::printf("SHA instructions: %s\n", Sha256::hasShaInstructions() ? "yes" : "no (Qt's SHA-256 throughout)");
    std::string text;
    // 131 is odd, so the bytes go through all 256 values before they repeat.
    for (int i = 0; i < 1000; ++i)
        text += static_cast<char>((i * 131 + 7) & 0xff);
    // SHA-256 works on blocks of 64 bytes and appends at least 9 bytes of padding. 55 is the
    // longest text whose padding still fits in the first block (55 + 9 = 64) and 56 needs another;
    // 119 and 120 are the same edge one block later.
    for (std::size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 500, 1000}) {
        const std::string part = text.substr(0, length);
        const std::string expected = QCryptographicHash::hash(QByteArray::fromStdString(part), QCryptographicHash::Sha256)
                                         .toHex()
                                         .toStdString();
        for (std::size_t split : {std::size_t{0}, std::size_t{1}, length / 2, length}) {
            SCOPED_TRACE(std::to_string(length) + " split at " + std::to_string(split));
            Sha256 hash;
            // For the empty text the split at 1 would lie past its end.
            const std::size_t first = std::min(split, length);
            hash.add(part.data(), first);
            // Steps of 7 do not divide 64, so pieces straddle the block edges and the hash has to
            // carry a partial block from one call to the next.
            for (std::size_t i = first; i < length; i += 7)
                hash.add(part.data() + i, std::min<std::size_t>(7, length - i));
            EXPECT_EQ(hash.hex(), expected);
        }
    }
}

// Each tampering and verify's words for it; the log holds five records, the first two purged
// where the case says so.
struct Tampering {
    const char* name;
    bool purged;
    std::function<void(const fs::path&)> tamper;
    // The number of a record even when the break lies in a checkpoint: it is then the first record
    // after that checkpoint.
    std::int64_t firstBroken;
    const char* how;
};

TEST_F(PickupLogTest, VerifyNamesTheFirstBreakOfEachTampering)
{
    // Goes through the unused number 100. Changing 2 to 3 directly would leave two rows numbered
    // 3, and the next update would move both.
    std::string swap;
    for (const char* table : {"records", "signatures"})
        swap += std::string("UPDATE ") + table + " SET number = 100 WHERE number = 2;" + "UPDATE " + table
                + " SET number = 2 WHERE number = 3;" + "UPDATE " + table + " SET number = 3 WHERE number = 100;";
    // The case fixes where a break is noticed, which need not be the row that was touched. With
    // record 3 removed, record 4 is the first whose predecessor is gone.
    const std::vector<Tampering> table = {
        {"a field changed", false,
         [](const fs::path& f) { rawSql(f, "UPDATE records SET customer_name = 'Someone Else' WHERE number = 3"); },
         3, "record 3: its content does not match its digest"},
        {"the ink changed", false,
         [](const fs::path& f) { rawSql(f, "UPDATE signatures SET large_png = x'00' WHERE number = 4"); },
         4, "record 4: its content does not match its digest"},
        {"a row removed", false, [](const fs::path& f) { rawSql(f, "DELETE FROM records WHERE number = 3; DELETE FROM signatures WHERE number = 3"); },
         4, "record 4: record 3 is missing (it follows record 2)"},
        {"two rows swapped", false, [&](const fs::path& f) { rawSql(f, swap); },
         2, "record 2: it was written as record 3 (records inserted, removed or reordered before it)"},
        {"a row inserted, its digest made to fit", false,
         [](const fs::path& f) {
             // The forged record takes number 4 and a digest worked out from record 3, so it fits
             // the chain by itself. The break shows one later, at the old record 4, whose digest
             // was made for number 4 and not for 5.
             PickupLog log(f, PickupLog::Mode::OpenExisting);
             PickupRecord fake = *log.record(3);
             fake.number = 4;
             fake.customerName = "Nobody";
             const std::string digest = chainDigest(fake, log.record(3)->digest);
             std::string shift;
             // Two steps, so that no row takes a number another still holds: 4 goes to 104 and
             // then to 5, 5 to 105 and then to 6.
             for (const char* table : {"records", "signatures"})
                 shift += std::string("UPDATE ") + table + " SET number = number + 100 WHERE number >= 4;" + "UPDATE "
                          + table + " SET number = number - 99 WHERE number >= 100;";
             // The new rows copy record 3 apart from the number, the name and the digest, the same
             // changes as in fake; a further difference would make the digest wrong and move the
             // break to 4.
             rawSql(f, shift
                           + "INSERT INTO records SELECT 4, time_utc, local_offset_minutes, 'Nobody', prescription_number,"
                             " insurance_provider, easy_off_caps, decline_counseling, pad, prog_id, program_version,"
                             " ink_decoded, ink_points, ink_strokes, '"
                           + digest + "' FROM records WHERE number = 3;"
                             "INSERT INTO signatures SELECT 4, units, pad_png, large_png FROM signatures WHERE number = 3");
         },
         5, "record 5: it was written as record 4 (records inserted, removed or reordered before it)"},
        {"the checkpoint's count changed", true,
         [](const fs::path& f) { rawSql(f, "UPDATE checkpoints SET removed = 1"); },
         3, "checkpoint 1: its content does not match its digest (changed, made up or one before it removed)"},
        {"the first record after the checkpoint changed", true,
         [](const fs::path& f) {
             rawSql(f, "UPDATE records SET customer_name = 'Someone Else' WHERE number = 3");
         },
         3, "record 3: it does not continue from checkpoint 1 (its content changed, or the checkpoint's digest)"},
        {"a checkpoint made up over removed records", false,
         [](const fs::path& f) {
             // The made-up checkpoint has plausible counts, but its digests are mere filler.
             rawSql(f, "DELETE FROM records WHERE number <= 2; DELETE FROM signatures WHERE number <= 2;"
                       "INSERT INTO checkpoints (time_utc, before, removed, last_removed, chain_digest, digest)"
                       " VALUES ('2027-01-04T00:00:00.000Z', '2027-01-03', 2, 2, '"
                           + std::string(64, 'a') + "', '" + std::string(64, 'b') + "')");
         },
         3, "checkpoint 1: its content does not match its digest (changed, made up or one before it removed)"},
        {"the checkpoint removed", true, [](const fs::path& f) { rawSql(f, "DELETE FROM checkpoints"); },
         3, "record 3: records 1 to 2 are missing (it follows the start of the log)"},
    };
    for (const Tampering& row : table) {
        SCOPED_TRACE(row.name);
        // Each case starts from a new log, since the one before it left a damaged file.
        fs::remove(file());
        {
            PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
            for (int i = 0; i < 5; ++i)
                log.append(sampleRecord(i));
            if (row.purged) {
                // Records 1 to 5 lie on January 1st to 5th, so this removes the first two and
                // leaves 3.
                ASSERT_TRUE(log.purgeBefore("2027-01-03"));
            }
            // Verified before the tampering, so a later break can come from nothing else.
            const Verdict whole = log.verify();
            ASSERT_TRUE(whole.holds) << whole.how;
            EXPECT_EQ(whole.records, row.purged ? 3 : 5);
        }
        row.tamper(file());
        const Verdict verdict = PickupLog(file(), PickupLog::Mode::OpenExisting).verify();
        EXPECT_FALSE(verdict.holds);
        EXPECT_EQ(verdict.firstBroken, row.firstBroken);
        EXPECT_EQ(verdict.how, row.how);
    }
}

// A log of many chunks: the quick walk, done by several connections at once, finds a break
// near the end as the one walk does.
TEST_F(PickupLogTest, VerifyFindsABreakDeepInALongLog)
{
    constexpr int kRecords = 3000;
    {
        PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
        PickupRecord record = sampleRecord();
        record.ink.reset();
        for (int i = 0; i < kRecords; ++i)
            log.append(record);
        const Verdict whole = log.verify();
        EXPECT_TRUE(whole.holds) << whole.how;
        EXPECT_EQ(whole.records, kRecords);
    }
    // The units are in the signatures table, yet the break is laid to the record, because one
    // digest covers what both tables hold for a number.
    rawSql(file(), "UPDATE signatures SET units = x'0000' WHERE number = 2500");
    const Verdict verdict = PickupLog(file(), PickupLog::Mode::OpenExisting).verify();
    EXPECT_FALSE(verdict.holds);
    EXPECT_EQ(verdict.firstBroken, 2500);
    EXPECT_EQ(verdict.how, "record 2500: its content does not match its digest");
}

TEST_F(PickupLogTest, PurgeLeavesACheckpointTheChainContinuesFrom)
{
    PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
    for (int i = 0; i < 6; ++i)   // days 1 to 6
        log.append(sampleRecord(i));
    // Taken to show that a purge with nothing to remove writes nothing, not even a checkpoint.
    const std::string before = fileBytes(file());
    // The date itself is kept: the oldest record is of January 1st, and only earlier days would
    // go.
    EXPECT_FALSE(log.purgeBefore("2027-01-01"));
    EXPECT_EQ(fileBytes(file()), before);
    // Has the shape of a date but a thirteenth month.
    EXPECT_NE(errorOf([&] { log.purgeBefore("2027-13-01"); }).find("not a date"), std::string::npos);

    const auto checkpoint = log.purgeBefore("2027-01-03");
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->removed, 2);
    EXPECT_EQ(checkpoint->lastRemoved, 2);
    EXPECT_EQ(checkpoint->before, "2027-01-03");
    EXPECT_EQ(log.list().front().number, 3);
    EXPECT_TRUE(log.verify().holds) << log.verify().how;

    // Everything purged, then a new record: its number is never reused and the chain holds.
    ASSERT_TRUE(log.purgeBefore("2027-02-01"));
    EXPECT_TRUE(log.list().empty());
    EXPECT_TRUE(log.verify().holds);
    // No row is left to count from, so the next number has to follow the last one removed, 6.
    EXPECT_EQ(log.append(sampleRecord(7)).number, 7);
    const auto checkpoints = log.checkpoints();
    ASSERT_EQ(checkpoints.size(), 2u);
    // Counts what this purge removed, records 3 to 6, and not the two from the purge before.
    EXPECT_EQ(checkpoints[1].removed, 4);
    EXPECT_EQ(checkpoints[1].lastRemoved, 6);
    const Verdict verdict = log.verify();
    EXPECT_TRUE(verdict.holds) << verdict.how;
    // Records still in the log are counted, not those behind the checkpoints.
    EXPECT_EQ(verdict.records, 1);
}

TEST_F(PickupLogTest, TwoWritersAtOnceBothKeepEveryRecord)
{
    constexpr int kEach = 40;
    // Each thread opens a log of its own, so the two meet only at the file, as two programs would.
    auto writer = [&](int base) {
        PickupLog log(file(), PickupLog::Mode::CreateOrOpen);   // both make the missing file at once
        for (int i = 0; i < kEach; ++i)
            log.append(sampleRecord(base + i));
    };
    std::thread first(writer, 0);
    // The bases keep the prescription numbers apart, RX-1000 to RX-1039 and RX-2000 to RX-2039, so
    // the set below has 80 entries only if nothing was lost.
    std::thread second(writer, 1000);
    first.join();
    second.join();

    PickupLog log(file(), PickupLog::Mode::OpenExisting);
    std::set<std::string> prescriptions;
    for (const PickupRecord& record : log.list())
        prescriptions.insert(record.prescriptionNumber);
    EXPECT_EQ(prescriptions.size(), 2u * kEach);
    const Verdict verdict = log.verify();
    EXPECT_TRUE(verdict.holds) << verdict.how;
    EXPECT_EQ(verdict.records, 2 * kEach);
}

// A writer killed with SIGKILL at random instants: every record it acknowledged (wrote to the
// pipe after append returned) is there, and the chain holds.
TEST_F(PickupLogTest, AWriterKilledAtRandomInstantsLosesNoAcknowledgedRecord)
{
    // Fresh on each run and shown on failure, so the same draws can be made again, although the
    // scheduler still has its part in the timing.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Kept over the rounds, so a record acknowledged early must also survive the later kills.
    std::set<std::int64_t> acknowledged;
    int rounds = 0;
    int killedMidWrite = 0;
    for (; rounds < 50; ++rounds) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must never return into the test program, which would then go on twice; each
        // way out of this block is _exit or the kill.
        if (child == 0) {
            ::close(pipeEnds[0]);
            try {
                PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
                for (int i = 0;; ++i) {
                    // The number is sent only after append has returned, so whatever the parent
                    // reads has been promised as stored.
                    const std::int64_t number = log.append(sampleRecord(i)).number;
                    // A write this short reaches a pipe whole or not at all, so the kill cannot
                    // leave half a number.
                    if (::write(pipeEnds[1], &number, sizeof number) != sizeof number)
                        ::_exit(3);
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(pipeEnds[1]);
        // With 0 the kill may fall while the log is still being made.
        const int acksBeforeKill = std::uniform_int_distribution<int>(0, 5)(random);
        std::int64_t number = 0;
        for (int i = 0; i < acksBeforeKill; ++i) {
            // Waits for the child, so the kill comes after at least this many acknowledged
            // records.
            ASSERT_EQ(::read(pipeEnds[0], &number, sizeof number), static_cast<ssize_t>(sizeof number));
            acknowledged.insert(number);
        }
        // A random instant within a write or two.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that ended by itself met an error, with exit status 2 for an exception and 3 for
        // the pipe, and the round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
        // Collects what was acknowledged between the last read and the kill. The child is dead and
        // the parent has closed its own writing end, so the read comes to an end instead of
        // waiting.
        while (::read(pipeEnds[0], &number, sizeof number) == static_cast<ssize_t>(sizeof number))
            acknowledged.insert(number);
        ::close(pipeEnds[0]);
        // A journal left behind marks a transaction cut off midway, which the next opening has to
        // roll back; looked for before the log is opened, since that removes it.
        if (fs::exists(file().string() + "-journal"))
            ++killedMidWrite;

        // Opened as the program's next run opens it: a log whose making was cut off is made.
        PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
        const Verdict verdict = log.verify();
        ASSERT_TRUE(verdict.holds) << "round " << rounds << ": " << verdict.how;
        std::set<std::int64_t> kept;
        for (const PickupRecord& record : log.list())
            kept.insert(record.number);
        for (const std::int64_t ack : acknowledged)
            ASSERT_TRUE(kept.count(ack)) << "round " << rounds << ": acknowledged record " << ack << " lost";
    }
    const auto kept = PickupLog(file(), PickupLog::Mode::OpenExisting).list().size();
    std::printf("kill test: %d rounds, %zu records acknowledged, %zu kept, %d killed with a journal left\n",
                rounds, acknowledged.size(), kept, killedMidWrite);
    // There may be more kept than acknowledged: the kill can fall after a record is stored and
    // before its number is sent.
    EXPECT_GE(kept, acknowledged.size());
}

// Files that are not ours, or that cannot be opened as asked: refused with one clear message,
// the file's bytes untouched, no journal left beside it.
TEST_F(PickupLogTest, FilesNotOursAreRefusedAndLeftUntouched)
{
    const fs::path f = file();
    const std::string name = "\"" + f.string() + "\"";
    // One way for the path to be unusable, how to bring it about, how the log is then opened, and
    // the full message expected.
    struct Case {
        const char* what;
        std::function<void()> make;
        PickupLog::Mode mode;
        std::string message;
    };
    const std::vector<Case> table = {
        {"a text file", [&] { writeFile(f, "name,rx\nAnn,1\n"); }, PickupLog::Mode::CreateOrOpen,
         name + " is not a pickup log"},
        {"another program's database", [&] { rawSql(f, "CREATE TABLE t (x); INSERT INTO t VALUES (1)"); },
         PickupLog::Mode::CreateOrOpen, name + " is not a pickup log"},
        {"a newer version",
         [&] {
             // The log is a temporary and closed by the end of the statement, before the version
             // is changed from outside.
             PickupLog(f, PickupLog::Mode::CreateOrOpen).append(sampleRecord());
             rawSql(f, "PRAGMA user_version = 2");
         },
         PickupLog::Mode::CreateOrOpen,
         "the pickup log " + name + " is a newer version (2) than this program reads (1)"},
        {"a folder", [&] { fs::create_directory(f); }, PickupLog::Mode::CreateOrOpen, name + " is not a pickup log"},
        {"an empty file for pickup-log", [&] { writeFile(f, ""); }, PickupLog::Mode::OpenExisting,
         name + " is not a pickup log (an empty file)"},
        {"a missing file for pickup-log", [] {}, PickupLog::Mode::OpenExisting,
         "cannot open the pickup log " + name + ": no such file"},
    };
    for (const Case& row : table) {
        SCOPED_TRACE(row.what);
        // Also removes the empty folder that one of the cases makes.
        fs::remove(f);
        row.make();
        // Asked after make, because the last case makes nothing and the refusal must not create
        // the file.
        const bool existed = fs::exists(f);
        // A folder or a missing file has no bytes to compare and gets an empty string, which is
        // not looked at again.
        const std::string before = fs::is_regular_file(f) ? fileBytes(f) : "";
        EXPECT_EQ(errorOf([&] { PickupLog log(f, row.mode); }), row.message);
        EXPECT_EQ(fs::exists(f), existed);
        if (fs::is_regular_file(f)) {
            EXPECT_EQ(fileBytes(f), before);
        }
        EXPECT_FALSE(fs::exists(f.string() + "-journal"));
    }
}

TEST_F(PickupLogTest, ACorruptDatabaseIsSaidSoAndLeftAsItWas)
{
    {
        PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
        for (int i = 0; i < 3; ++i)
            log.append(sampleRecord(i));
    }
    std::string bytes = fileBytes(file());
    // Without a second page the loop below would damage nothing.
    ASSERT_GT(bytes.size(), 4096u);
    // The first page holds SQLite's header and stays intact, so the file still passes for a pickup
    // log and the damage is met further in.
    for (std::size_t i = 4096; i < bytes.size(); ++i)   // every page past the first
        bytes[i] = static_cast<char>(0xA5);
    writeFile(file(), bytes);

    // The damage may be met on opening or on appending, so both are inside, and only the message's
    // beginning and end are fixed.
    const std::string message = errorOf([&] {
        PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
        log.append(sampleRecord());
    });
    EXPECT_EQ(message.rfind("cannot ", 0), 0u) << message;
    EXPECT_NE(message.find("\"" + file().string() + "\": database disk image is malformed"), std::string::npos) << message;
    EXPECT_EQ(fileBytes(file()), bytes);
}

// Runs body in a child process (its own limits, its own user) and returns what it printed.
std::string inChild(const std::function<std::string()>& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "(no pipe)";
    const pid_t child = ::fork();
    // The child's limits and user id end with it, so the tests after this one run as before.
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& error) {
            // An exception must not leave the child's branch, or the child would carry on with the
            // tests; its words are sent back instead.
            text = std::string("(child failed: ") + error.what() + ")";
        }
        // One write for the whole text; a short one gives exit status 1, which the parent adds to
        // what it returns.
        const auto written = ::write(pipeEnds[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    ssize_t got;
    // Reads until the child's end of the pipe closes, and before waiting for the child, which
    // could otherwise hang on a full pipe.
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Added to the text so that a child that died does not pass for one with little to say.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += "(child ended with status " + std::to_string(status) + ")";
    return text;
}

// A folder its writer may not write: as root, the writer is a child running as nobody.
TEST_F(PickupLogTest, AReadOnlyFolderRefusesTheWriteAndKeepsTheRecords)
{
    const fs::path folder = fs::path(dir.path().toStdString()) / "ro";
    fs::create_directory(folder);
    const fs::path inFolder = folder / "pickups.sqlite";
    const fs::path missing = folder / "new.sqlite";
    // Permission bits do not hold root back, so the refusal can be seen only as another user.
    const bool root = ::geteuid() == 0;
    if (root) {
        // The temporary folder is its owner's alone, so nobody has to own it to get through to the
        // folder inside.
        ASSERT_EQ(::chown(dir.path().toLocal8Bit().constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    const std::string messages = inChild([&] {
        // The group goes first, since a process that has given up root may no longer change it.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("(cannot become nobody)");
        // Made while the folder can still be written, so there is a record to keep.
        PickupLog(inFolder, PickupLog::Mode::CreateOrOpen).append(sampleRecord());
        // Files can still be found and opened but none can be added, so a new log cannot be made,
        // nor a journal beside the old one.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        std::string text = errorOf([&] { PickupLog log(missing, PickupLog::Mode::CreateOrOpen); });
        text += '\n';
        text += errorOf([&] {
            PickupLog log(inFolder, PickupLog::Mode::CreateOrOpen);
            log.append(sampleRecord(1));
        });
        // Given back so that the temporary folder can be emptied afterwards.
        fs::permissions(folder, fs::perms::owner_all);
        return text;
    });
    const auto lineEnd = messages.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << messages;
    EXPECT_EQ(messages.substr(0, lineEnd),
              "cannot create the pickup log \"" + missing.string() + "\": Permission denied");
    const std::string append = messages.substr(lineEnd + 1);
    std::printf("read-only folder: %s\n", messages.c_str());
    // Only the beginning is compared, as the reason after it is left open; the line printed above
    // shows it.
    EXPECT_EQ(append.rfind("cannot write the pickup log \"" + inFolder.string() + "\": ", 0), 0u) << append;
    EXPECT_FALSE(fs::exists(missing));
    PickupLog log(inFolder, PickupLog::Mode::OpenExisting);
    EXPECT_EQ(log.list().size(), 1u);
    EXPECT_TRUE(log.verify().holds);
}

// A full disk: the writer's files may grow no further (RLIMIT_FSIZE in a child).
TEST_F(PickupLogTest, AFullDiskRefusesTheWriteAndKeepsTheRecords)
{
    {
        PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
        for (int i = 0; i < 3; ++i)
            log.append(sampleRecord(i));
    }
    const std::string message = inChild([&] {
        // Going past the limit raises SIGXFSZ, which would end the child; ignored, it lets the
        // write fail with an error that the log can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit counts for each file the child writes, and 2048 bytes of room are far less
        // than the 200,000 the record brings. Both the soft and the hard limit are set.
        const rlim_t limit = static_cast<rlim_t>(fs::file_size(file()) + 2048);
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &bound);
        return errorOf([&] {
            PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
            PickupRecord big = sampleRecord(9);
            big.ink->largePng.assign(200000, 0x42);
            log.append(big);
        });
    });
    EXPECT_EQ(message.rfind("cannot write the pickup log \"" + file().string() + "\": ", 0), 0u) << message;
    std::printf("full disk: %s\n", message.c_str());

    // Opened in the parent, which has no limit, so an interrupted write can be undone and the
    // three records read.
    PickupLog log(file(), PickupLog::Mode::OpenExisting);
    EXPECT_EQ(log.list().size(), 3u);
    EXPECT_TRUE(log.verify().holds);
}

TEST_F(PickupLogTest, ALockedLogIsSaidSoAfterTheBusyTimeout)
{
    PickupLog(file(), PickupLog::Mode::CreateOrOpen).append(sampleRecord());
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &holder), SQLITE_OK);
    // Keeps other connections from writing, and without write-ahead logging from reading too,
    // until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    const std::string message = errorOf([&] {
        PickupLog log(file(), PickupLog::Mode::CreateOrOpen);
        log.append(sampleRecord(1));
    });
    const auto waited = std::chrono::steady_clock::now() - start;
    // Let go before the checks, since the last one opens the log again and would run into the same
    // lock.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_NE(message.find("\"" + file().string() + "\": database is locked"), std::string::npos) << message;
    // A lower bound alone: the log has to keep trying for a while before it gives up, and a slow
    // machine may take longer.
    EXPECT_GE(waited, std::chrono::seconds(4));
    // The refused record has left nothing behind, and the earlier one is still listed.
    EXPECT_EQ(PickupLog(file(), PickupLog::Mode::OpenExisting).list().size(), 1u);
}

} // namespace
