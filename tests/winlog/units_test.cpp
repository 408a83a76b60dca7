// A control's SignatureData kept in the signature log unit for unit under Wine: the double
// answers a BSTR that no UTF-8 text can carry (an embedded NUL, lone surrogates of both halves,
// halves the wrong way round), the adapter reads it as the OK does, the program's log keeps it,
// and the record read back through SQLite holds exactly those units, undecoded.

#include "pickuplog/pickuplog.h"
#include "tests/win/doubleharness.h"
#include "window/signaturelog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSignatureData = 49;

// A folder of its own under the temporary folder, removed with everything in it.
struct TemporaryFolder {
    fs::path path;
    TemporaryFolder()
    {
        std::random_device seed;
        path = fs::temp_directory_path() / ("winlog-units-" + std::to_string(seed()));
        fs::create_directories(path);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::vector<std::uint16_t> everyUnit()
{
    std::vector<std::uint16_t> units;
    for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit)
        units.push_back(static_cast<std::uint16_t>(unit));
    return units;
}

TEST(WineSignatureLog, KeepsAControlsSignatureDataUnitForUnit)
{
    struct Row {
        const char* name;
        std::vector<std::uint16_t> units;
    };
    const Row rows[] = {
        {"an embedded NUL", {'a', 'b', 0, 'c'}},
        {"NULs only, at both ends", {0, 0, 0}},
        {"a lone high surrogate at the end", {'x', 0xD800}},
        {"a lone low surrogate at the start", {0xDFFF, 'y'}},
        {"halves the wrong way round", {0xDC00, 0xD800}},
        {"a pair beside lone halves and a NUL", {0xD83D, 0xDD8A, 0xDBFF, 0, 0xDC00, 0xFFFF}},
        {"every unit from 0000 to FFFF", everyUnit()},
    };
    wintest::AdapterFixture f;
    TemporaryFolder folder;
    const fs::path file = folder.path / "pickups.sqlite";
    {
        window::SignatureLog log(file, {window::PadSource::Kind::Control, wintest::kProgId},
                                 {.timeUtc = "2027-01-04T08:00:00.000Z", .programVersion = "9.8.7"});
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const std::wstring answer(row.units.begin(), row.units.end());
            PenvoxDoubleAnswerUnits(kSignatureData, answer.data(), answer.size());
            std::string ink;
            ASSERT_NO_THROW(ink = f.control.SignatureData());
            ASSERT_NO_THROW(log.keep({.number = "112233445", .name = "Jane Doe", .insurance = "CBA Group",
                                      .easyOffCaps = true, .declineCounseling = false, .inkText = ink}));
        }
    }
    const pickuplog::PickupLog opened(file, pickuplog::PickupLog::Mode::OpenExisting);
    std::int64_t number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<pickuplog::PickupRecord> record = opened.record(++number);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->pad, pickuplog::PadKind::Control);
        EXPECT_EQ(record->progId, wintest::kProgId);
        EXPECT_TRUE(record->signatureUnits == row.units)
            << "kept " << record->signatureUnits.size() << " units of " << row.units.size();
        EXPECT_FALSE(record->ink) << "a control's text is not decoded";
    }
    const pickuplog::Verdict verdict = opened.verify();
    EXPECT_TRUE(verdict.holds);
    EXPECT_EQ(verdict.records, static_cast<std::int64_t>(std::size(rows)));
}

} // namespace
