#pragma once

// What the environment asks of the double, for tests that run a whole program, where the side
// channel cannot be reached. They are read when an instance is created.
//
// PENVOXDOUBLE_LOG names a file that the log (every crossing and event, penvoxdouble.h) is
// appended to as well, one line at a time, each written through to the file at once, so that
// a test reads it after the process ended.
//
// PENVOXDOUBLE_LIFETIME, set to anything, adds two lines to that log, for a test of how a program
// lets go of the control: "close" when the instance's IOleObject::Close is called, and
// "released" when its last reference goes.
//
// PENVOXDOUBLE_SCRIPT names a script (UTF-8, at most 64 KiB) of what the customer does on the
// pad once Begin has switched it on: when the instance's first Command113 comes, every step is
// posted to its message queue, and each fires when the queue is pumped. One step a line; blank
// lines and # to the end of a line are skipped:
//   key 0           the customer touches key 0 (0..3) and lifts the pen: event 10, during
//                   which QueryKeyRegion 0 answers 1 once; then event 11
//   sign 5 TEXT     a signature of 5 points (1..32767), lifted: event 11. From then InkCount
//                   answers 5 and SignatureData TEXT (the rest of the line, without blanks at
//                   its ends). ClearInk empties both; writing SignatureData keeps the text
//                   written, and gives back the points when it is the text of the signature.
//   refuse 107      from this step on, every valid crossing of dispatch id 107 (a contract id,
//                   of whatever kind) fails with DISP_E_EXCEPTION, its EXCEPINFO saying the
//                   script refuses it, and is logged as an error line. The refusals that come
//                   before the script's first key or sign hold from the instance's creation
//                   (so a close without any Begin meets them); later ones are posted in turn.
//   raise 28 10     from this step on, every valid crossing of dispatch id 28 (a contract id)
//                   fires event 10 (0..12) inside it, before it answers. Held from the
//                   creation, or posted, as refuse is.
//   closing 11      from this step on, the instance's in-place deactivation and its Close each
//                   fire event 11 (0..12), as a control may while it closes. Held from the
//                   creation, or posted, as refuse is.
//   placing 11      from this step on, the instance's DoVerb, SetExtent and SetObjectRects
//                   each fire event 11 (0..12), as a control may while it is activated, sized
//                   and placed. Held from the creation, or posted, as refuse is.
// With a script, QueryKeyRegion, InkCount and SignatureData answer from it (0 and the empty text
// before anything happened), unless the side channel queued an answer.
//
// A script or log file that cannot be read or written, or a script that does not parse, makes
// the instance's creation fail, with the reason on stderr.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace penvoxdouble {

// One step of a script, as it is posted.
struct Posted {
    enum class Kind { Touch, PenUp, Signature, Refuse, RaiseDuring, RaiseWhileClosing, RaiseWhilePlaced };
    Kind kind;
    std::int16_t key = 0;       // Touch
    std::int16_t points = 0;    // Signature
    std::wstring ink{};         // Signature
    int id = 0;                 // Refuse, RaiseDuring: the dispatch id
    int event = 0;              // RaiseDuring, RaiseWhileClosing, RaiseWhilePlaced: the event's index

    // A setting of the control rather than the customer's move.
    bool setsUp() const
    {
        return kind == Kind::Refuse || kind == Kind::RaiseDuring || kind == Kind::RaiseWhileClosing || kind == Kind::RaiseWhilePlaced;
    }
};

// Throws std::runtime_error naming the line.
std::vector<Posted> parseScript(std::string_view text);
// Throws std::runtime_error naming the file.
std::vector<Posted> readScript(const std::wstring& path);

// The variable's value; nothing when it is not set (an empty value is one).
std::optional<std::wstring> environmentVariable(const wchar_t* name);

// Makes path the log file that appendToLogFile writes to (created when missing, never cut);
// throws std::runtime_error when it cannot be opened. The same path again keeps the file open.
void openLogFile(const std::wstring& path);
// Appends the line and a newline to the log file, if there is one. A failed write is said once
// on stderr; the log in memory goes on.
void appendToLogFile(const std::string& line);

} // namespace penvoxdouble
