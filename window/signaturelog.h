#pragma once

// The signature log as the two programs keep it: each signed pickup written, at its OK and before
// the thank-you, as one record of the pickup log (pickups.sqlite unless another file is named),
// stamped with the time and the program's version, and with the ink decoded where the pad is
// ours. An existing log is checked at the start; a missing one is made with the first record. Where the build has no SQLite (signaturelog_none.cpp), there is no log: available() says
// so, and opening one is refused.

#include "window/padsource.h"
#include "workflow/signedpickup.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace window {

// How records are stamped: the clock at the OK and this build's version, unless fixed here (for
// a repeatable log). A fixed time is ISO 8601 UTC with milliseconds, its local offset 0.
struct RecordStamp {
    std::optional<std::string> timeUtc;
    std::optional<std::string> programVersion;
};

class SignatureLog {
public:
    // The log's name in the program's working folder, where it lies unless another is named.
    static constexpr const char* kDefaultFileName = "pickups.sqlite";

    // False where this build keeps no pickup log.
    static bool available();
    // What the programs say when asked for a log in such a build.
    static constexpr const char* kNotAvailable = "this build keeps no pickup log";

    // Opens the log at file where it exists: a file that is not a pickup log, one of a newer
    // version, or one that cannot be opened throws std::runtime_error naming the file and why,
    // before anything is written. A missing log is made with its first record, so a run that
    // keeps nothing leaves nothing behind. Where there is no log, throws kNotAvailable.
    SignatureLog(const std::filesystem::path& file, PadSource pad, RecordStamp stamp = {});
    ~SignatureLog();
    SignatureLog(const SignatureLog&) = delete;
    SignatureLog& operator=(const SignatureLog&) = delete;

    // Writes the pickup's record, durably, or throws std::runtime_error
    // "cannot keep the signature in "FILE": REASON"; the earlier records stay as they were.
    void keep(const workflow::SignedPickup& pickup);
    // keep() as the workflow takes it; the log must outlive it.
    workflow::SignatureKeeper keeper();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The time as a record takes it, from text: ISO 8601 with a zone (Z or an offset), read as UTC,
// written with milliseconds ("2027-01-04T07:55:12.345Z"); nothing where the text is no such time.
std::optional<std::string> recordTimeFrom(const std::string& text);

} // namespace window
