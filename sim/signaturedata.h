#pragma once

#include "sim/ink.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

// The text form of the pad's ink, read and written through SignatureData. Version 1:
//
//   velnor-ink 1
//   ink STROKES POINTS
//   stroke N                       once per stroke, followed by its N >= 1 points
//   X Y PRESSURE MILLISECONDS      one point: display pixels, pressure 0..1 with up to three
//                                  decimals (written with exactly three), time since the
//                                  stroke's first point, never decreasing within a stroke
//
// Every line ends in "\n" ("\r\n" is read too), fields are separated by one space. The empty
// text is no ink. Reading what write() gave returns exactly the same ink. Limits: the text at
// most DeviceProfile::kMaxSignatureTextBytes, at most DeviceProfile::kMaxInkPoints points.
class SignatureData {
public:
    static constexpr std::string_view kMagic = "velnor-ink";
    static constexpr int kVersion = 1;

    // What is wrong and where ("line 7: ..."), for text that read() refuses.
    class Malformed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Ink that is not the device's own (a point off the display, pressure or time out of
    // range, strokes out of order): nothing is written.
    class Unwritable : public std::invalid_argument {
    public:
        using std::invalid_argument::invalid_argument;
    };

    // Throws Unwritable. Reading the text back gives exactly this ink.
    static std::string write(const Ink& ink);
    // Linear in the text's size. Throws Malformed.
    static Ink read(std::string_view text);
    // The same into `ink`, whose storage is reused; refused, `ink` holds what was read so far.
    static void read(std::string_view text, Ink& ink);
    // The points the text's first two lines say it holds, without reading them (so in constant
    // time): whether a pen-up's text holds ink. The empty text holds none. Throws Malformed for
    // a header read() refuses; the points themselves are left to read().
    static std::uint64_t pointCount(std::string_view text);

private:
    static void requireWritable(const Ink& ink);
};

} // namespace sim
