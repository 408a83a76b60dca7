#pragma once

// One signed pickup as the log keeps it: what the operator window held at OK, the two choices,
// the pad it came from and the ink text exactly as the pad gave it. Made by the program at OK
// (workflow::SignedPickup is what the workflow hands over) and read back by pickup-log.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pickuplog {

enum class PadKind : std::uint8_t {
    Simulated,   // our simulated pad, in process
    Virtual,     // our virtual pad, the control pickup-simulatedpad.dll (progId names it)
    Control,     // another registered control, named by progId
};

// The ink decoded, where the ink text is the simulated pad's own format ("velnor-ink 1": our
// simulated pad and our virtual pad give it); absent for any other format.
struct DecodedInk {
    std::uint64_t points = 0;
    std::uint64_t strokes = 0;
    std::vector<unsigned char> padPng;     // the signature at the pad's 320 x 240, one bit
    std::vector<unsigned char> largePng;   // the same at a larger size, pressure-weighted strokes
};

struct PickupRecord {
    std::int64_t number = 0;          // given by the log when written: 1, 2, ... never reused
    std::string timeUtc;              // ISO 8601 with milliseconds, "2027-01-04T07:55:12.345Z"
    int localOffsetMinutes = 0;       // the local time's offset from UTC when it was written
    std::string customerName;         // UTF-8, as the operator window held them
    std::string prescriptionNumber;
    std::string insuranceProvider;
    bool easyOffCaps = false;
    bool declineCounseling = false;
    PadKind pad = PadKind::Simulated;
    std::string progId;               // empty for the simulated pad
    std::string programVersion;       // "0.1"
    std::vector<std::uint16_t> signatureUnits;   // SignatureData's UTF-16 units, as read
    std::optional<DecodedInk> ink;    // where the units are the simulated pad's format
    std::string digest;               // SHA-256, lowercase hex, over the canonical content and the previous digest
};

} // namespace pickuplog
