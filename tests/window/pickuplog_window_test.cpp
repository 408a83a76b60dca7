// pickup-demo's signature log as the program opens it: an existing one before the operator window
// exists, refused (and left alone) when it is not a pickup log; a missing one made with the first
// record, so a run that signs nothing leaves no file.
#include "pickuplog/pickuplog.h"
#include "pickuplog/signatureink.h"
#include "window/pickupdemo.h"
#include "window/signaturelog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DemoPickupLog, IsMadeWithTheFirstRecordAndNotBefore)
{
    QTemporaryDir dir;
    const fs::path log = fs::path(dir.path().toStdString()) / "pickups.sqlite";
    {
        window::PickupDemo demo({.padProgId = std::nullopt, .pickupLog = log});
    }
    EXPECT_FALSE(fs::exists(log)) << "a run that signed nothing left a log";

    window::SignatureLog kept(log, {window::PadSource::Kind::Simulated, ""});
    EXPECT_FALSE(fs::exists(log));
    kept.keep({.number = "1", .name = "Jane Doe", .insurance = "CBA Group", .easyOffCaps = false,
               .declineCounseling = false, .inkText = ""});
    const pickuplog::PickupLog opened(log, pickuplog::PickupLog::Mode::OpenExisting);
    EXPECT_EQ(opened.list().size(), 1u);
    EXPECT_TRUE(opened.verify().holds);
}

// A missing log that cannot be made is the record's failure, said in the one form.
TEST(DemoPickupLog, ALogThatCannotBeMadeFailsTheRecordNamingIt)
{
    QTemporaryDir dir;
    const fs::path log = fs::path(dir.path().toStdString()) / "no-such-folder" / "pickups.sqlite";
    window::SignatureLog kept(log, {window::PadSource::Kind::Simulated, ""});
    try {
        kept.keep({.number = "1", .name = "Jane Doe", .insurance = "CBA Group", .easyOffCaps = false,
                   .declineCounseling = false, .inkText = ""});
        ADD_FAILURE() << "a record was kept in a folder that is not there";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "cannot keep the signature in \"" + log.string() + "\": No such file or directory");
    }
}

TEST(DemoPickupLog, AFileThatIsNotALogFailsBeforeTheWindowAndIsLeftAlone)
{
    QTemporaryDir dir;
    const fs::path log = fs::path(dir.path().toStdString()) / "pickups.sqlite";
    std::ofstream(log) << "shopping: milk, bread\n";
    try {
        window::PickupDemo demo({.padProgId = std::nullopt, .pickupLog = log});
        ADD_FAILURE() << "the program started on a file that is not a pickup log";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find(log.string()), std::string::npos) << failure.what();
    }
    EXPECT_EQ(fileText(log), "shopping: milk, bread\n");
}

// The record of one pickup kept from each kind of pad: the pad named as it is, a control's text
// kept unit for unit (a NUL, lone surrogates of both halves, a pair) and left undecoded, our own
// pads' text decoded.
TEST(DemoPickupLog, KeepsThePadAndTheInkTextUnitForUnit)
{
    using window::PadSource;
    const std::string ours = "velnor-ink 1\nink 1 2\nstroke 2\n30 200 1.000 0\n40 190 0.500 5\n";
    // WTF-8 as the seam carries a control's BSTR: NUL, D800 alone, DFFF alone, U+1F58A as a pair.
    const std::string binary("ab\0\xed\xa0\x80z\xed\xbf\xbf\xf0\x9f\x96\x8a", 14);
    const std::vector<std::uint16_t> binaryUnits{'a', 'b', 0, 0xD800, 'z', 0xDFFF, 0xD83D, 0xDD8A};
    struct Row {
        const char* name;
        PadSource pad;
        std::string ink;
        pickuplog::PadKind kind;
        bool decoded;
    };
    const Row rows[] = {
        {"simulated", {PadSource::Kind::Simulated, ""}, ours, pickuplog::PadKind::Simulated, true},
        {"virtual", {PadSource::Kind::Virtual, "PickupDemo.SimulatedPad"}, ours, pickuplog::PadKind::Virtual, true},
        {"control", {PadSource::Kind::Control, "PENVOXLib.Penvox"}, binary, pickuplog::PadKind::Control, false},
        // A control's text that happens to read as ours is still its maker's.
        {"control in our format", {PadSource::Kind::Control, "Other.Pad"}, ours, pickuplog::PadKind::Control, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const fs::path file = fs::path(dir.path().toStdString()) / "pickups.sqlite";
        {
            window::SignatureLog log(file, row.pad, {.timeUtc = "2027-01-04T08:00:00.000Z", .programVersion = "1.2"});
            log.keeper()({.number = "7", .name = "Ana Ruiz", .insurance = "CBA Group", .easyOffCaps = true,
                          .declineCounseling = false, .inkText = row.ink});
        }
        const pickuplog::PickupLog opened(file, pickuplog::PickupLog::Mode::OpenExisting);
        const std::optional<pickuplog::PickupRecord> record = opened.record(1);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->pad, row.kind);
        EXPECT_EQ(record->progId, row.pad.progId);
        EXPECT_EQ(record->customerName, "Ana Ruiz");
        EXPECT_EQ(record->prescriptionNumber, "7");
        EXPECT_TRUE(record->easyOffCaps);
        EXPECT_EQ(record->programVersion, "1.2");
        EXPECT_EQ(record->timeUtc, "2027-01-04T08:00:00.000Z");
        if (row.ink == binary)
            EXPECT_EQ(record->signatureUnits, binaryUnits);
        else
            EXPECT_EQ(pickuplog::wtf8OfUnits(record->signatureUnits), row.ink);
        EXPECT_EQ(record->ink.has_value(), row.decoded);
        if (row.decoded && record->ink) {
            EXPECT_EQ(record->ink->points, 2u);
            EXPECT_EQ(record->ink->strokes, 1u);
        }
    }
}

} // namespace
