// Feeds any text to the SignatureData reader, directly and through the device's SignatureData
// property. A refusal (Malformed, or RefusedCall from the device) is the reader's answer; every
// other outcome is a finding and aborts, so libFuzzer keeps the input:
//   - any other exception, or a refusal that names no line (only the size limit may not);
//   - text the reader takes whose written form reads back to other ink, or that the device
//     takes differently (other ink, or a get that is not the written form);
//   - text the reader refuses that the device takes, or whose refusal touches the device's ink.

#include "fuzz/fuzzcheck.h"
#include "pad/padcontrol.h"
#include "pad/picturetable.h"
#include "sim/deviceprofile.h"
#include "sim/signaturedata.h"
#include "sim/simulatedpad.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

struct Device {
    pad::PictureTable pictures;
    sim::SimulatedPad pad{pictures, [] { return std::int64_t(0); }};
    pad::PadControl control{pad};
};

// Made once and never destroyed: the pad outlives every input, as a real pad outlives many
// writes, and a QGuiApplication torn down after main() returns crashes in Qt's own exit.
QGuiApplication* app = nullptr;
Device* device = nullptr;

using fuzz::finding;

void check(std::string_view text)
{
    sim::Ink ink;
    bool readable = true;
    try {
        ink = sim::SignatureData::read(text);
    } catch (const sim::SignatureData::Malformed& malformed) {
        if (std::string_view(malformed.what()).substr(0, 5) != "line " && text.size() <= sim::DeviceProfile::kMaxSignatureTextBytes)
            finding(std::string("a refusal that names no line: ") + malformed.what());
        readable = false;
    }

    const sim::Ink before = device->pad.ink();
    try {
        device->control.SignatureData(std::string(text));
        if (!readable)
            finding("the device took text the reader refuses");
    } catch (const pad::RefusedCall& refusal) {
        if (readable)
            finding("the device refused text the reader takes: " + refusal.why());
        if (!(device->pad.ink() == before))
            finding("a refused write changed the device's ink");
        return;
    }

    const std::string written = sim::SignatureData::write(ink);
    if (!(sim::SignatureData::read(written) == ink))
        finding("the written form reads back to other ink:\n" + written);
    if (!(device->pad.ink() == ink))
        finding("the device holds other ink than the reader read");
    if (device->control.SignatureData() != written)
        finding("the device reads out other text than the written form");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    // Qt gets the program name alone, so it never reads or removes libFuzzer's flags.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QGuiApplication(qtArgc, qtArgv);
    device = new Device;
    return 0;
}

const char fuzz::kTargetName[] = "fuzz-signaturedata";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::checkInput(data, size, check);
}
