#pragma once

// The signature log: an SQLite database of signed pickups (pickups.sqlite), each record written
// in one immediate transaction with synchronous=FULL, so a record acknowledged is kept across a
// power cut; two writers at once both keep theirs (busy timeout). The schema is versioned
// (PRAGMA user_version) and marked ours (PRAGMA application_id); a newer version or a file that
// is not ours is refused and left untouched. Made readable by its owner alone (POSIX).
//
// Tamper-evident: each record's digest is SHA-256 over its canonical content and the previous
// record's digest (the first record's previous digest is 64 zeros, or the latest checkpoint's).
// purge removes the records before a date and leaves a checkpoint with the digest the chain
// continues from, how many it removed and when.
//
// Every failure throws LogError naming the file and the reason; nothing is half-written.

#include "pickuplog/pickuprecord.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pickuplog {

class LogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What verify found: whole, or the first record (or checkpoint) that breaks the chain and how.
struct Verdict {
    bool holds = true;
    std::int64_t records = 0;          // records checked
    std::optional<std::int64_t> firstBroken;
    std::string how;                   // "record 7: its content does not match its digest", ...
};

struct Checkpoint {
    std::string timeUtc;               // when the purge ran
    std::string before;                // the purge's date (records before it were removed)
    std::int64_t removed = 0;
    std::int64_t lastRemoved = 0;      // the number of the last record removed
    std::string chainDigest;           // the digest the chain continues from
};

class PickupLog {
public:
    enum class Mode {
        CreateOrOpen,   // the program: made when missing
        OpenExisting,   // pickup-log: a missing file is an error
    };

    // Throws LogError: a file that is not ours, a newer version, a locked or corrupt database,
    // a folder that cannot be written.
    PickupLog(const std::filesystem::path& file, Mode mode);
    ~PickupLog();
    PickupLog(const PickupLog&) = delete;
    PickupLog& operator=(const PickupLog&) = delete;

    const std::filesystem::path& file() const;

    // Appends the record (number and digest are the log's: filled in and returned). Throws
    // LogError; the earlier records stay intact.
    PickupRecord append(PickupRecord record);

    // In number order. list() without the ink's pictures and units (cheap); record() whole.
    std::vector<PickupRecord> list() const;
    std::optional<PickupRecord> record(std::int64_t number) const;
    std::vector<Checkpoint> checkpoints() const;

    Verdict verify() const;
    // Removes the records written before date (ISO 8601 date, "2026-12-01"); the checkpoint it
    // leaves is returned. Nothing to remove: nothing changes, nullopt.
    std::optional<Checkpoint> purgeBefore(const std::string& date);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The canonical content a record's digest covers (every field but number's storage and the
// digest itself), and the digest over it and the previous one: for verify and its tests.
std::string canonicalContent(const PickupRecord& record);
std::string chainDigest(const PickupRecord& record, const std::string& previousDigest);

} // namespace pickuplog
