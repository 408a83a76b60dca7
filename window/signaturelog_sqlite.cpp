#include "window/signaturelog.h"

#include "files/fileerror.h"
#include "pickuplog/pickuplog.h"
#include "pickuplog/signatureink.h"
#include "window/programversion.h"

#include <QDateTime>

#include <exception>
#include <optional>
#include <system_error>
#include <stdexcept>
#include <utility>

namespace window {

namespace {

pickuplog::PadKind padKind(PadSource::Kind kind)
{
    switch (kind) {
    case PadSource::Kind::Simulated:
        return pickuplog::PadKind::Simulated;
    case PadSource::Kind::Virtual:
        return pickuplog::PadKind::Virtual;
    case PadSource::Kind::Control:
        break;
    }
    return pickuplog::PadKind::Control;
}

// Why, alone: the log's own message may name the file already, which ours names first.
std::string reasonIn(const std::string& message, const std::string& file)
{
    const std::string named = "\"" + file + "\"";
    const std::size_t at = message.find(named);
    if (at == std::string::npos)
        return message;
    std::size_t from = at + named.size();
    while (from < message.size() && (message[from] == ':' || message[from] == ' '))
        ++from;
    return from < message.size() ? message.substr(from) : message;
}

} // namespace

class SignatureLog::Impl {
public:
    Impl(const std::filesystem::path& file, PadSource pad, RecordStamp stamp)
        : file(file)
        , pad(std::move(pad))
        , stamp(std::move(stamp))
    {
        // Where it cannot even be told whether the file is there, the log's own open says why.
        std::error_code unknown;
        if (std::filesystem::exists(file, unknown) || unknown)
            log.emplace(file, pickuplog::PickupLog::Mode::CreateOrOpen);
    }

    pickuplog::PickupLog& opened()
    {
        if (!log)
            log.emplace(file, pickuplog::PickupLog::Mode::CreateOrOpen);
        return *log;
    }

    pickuplog::PickupRecord recordOf(const workflow::SignedPickup& pickup) const
    {
        pickuplog::PickupRecord record;
        if (stamp.timeUtc) {
            record.timeUtc = *stamp.timeUtc;
        } else {
            // One instant for both: the offset is the one in force at that time.
            const QDateTime now = QDateTime::currentDateTime();
            record.timeUtc = now.toUTC().toString(Qt::ISODateWithMs).toStdString();
            record.localOffsetMinutes = now.offsetFromUtc() / 60;
        }
        record.customerName = pickup.name;
        record.prescriptionNumber = pickup.number;
        record.insuranceProvider = pickup.insurance;
        record.easyOffCaps = pickup.easyOffCaps;
        record.declineCounseling = pickup.declineCounseling;
        record.pad = padKind(pad.kind);
        record.progId = pad.progId;
        record.programVersion = stamp.programVersion.value_or(programVersion());
        record.signatureUnits = pickuplog::unitsOfWtf8(pickup.inkText);
        // Only our own pads write our format; a control's text is its maker's, kept as it came.
        if (pad.kind != PadSource::Kind::Control)
            record.ink = pickuplog::decodeInk(pickup.inkText);
        return record;
    }

    std::filesystem::path file;
    std::optional<pickuplog::PickupLog> log;   // opened at the start where the file exists
    PadSource pad;
    RecordStamp stamp;
};

bool SignatureLog::available()
{
    return true;
}

SignatureLog::SignatureLog(const std::filesystem::path& file, PadSource pad, RecordStamp stamp)
{
    try {
        m_impl = std::make_unique<Impl>(file, std::move(pad), std::move(stamp));
    } catch (const pickuplog::LogError& failure) {
        throw std::runtime_error(failure.what());
    }
}

SignatureLog::~SignatureLog() = default;

void SignatureLog::keep(const workflow::SignedPickup& pickup)
{
    try {
        m_impl->opened().append(m_impl->recordOf(pickup));
    } catch (const std::exception& failure) {
        const std::string file = files::pathText(m_impl->file);
        throw std::runtime_error("cannot keep the signature in \"" + file + "\": " + reasonIn(failure.what(), file));
    }
}

workflow::SignatureKeeper SignatureLog::keeper()
{
    return [this](const workflow::SignedPickup& pickup) { keep(pickup); };
}

} // namespace window
