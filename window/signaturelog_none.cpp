#include "window/signaturelog.h"

#include <stdexcept>

// A build without SQLite: no log, and every way to ask for one is refused.
namespace window {

class SignatureLog::Impl {};

bool SignatureLog::available()
{
    return false;
}

SignatureLog::SignatureLog(const std::filesystem::path&, PadSource, RecordStamp)
{
    throw std::runtime_error(kNotAvailable);
}

SignatureLog::~SignatureLog() = default;

void SignatureLog::keep(const workflow::SignedPickup&)
{
    throw std::runtime_error(kNotAvailable);
}

workflow::SignatureKeeper SignatureLog::keeper()
{
    return [this](const workflow::SignedPickup& pickup) { keep(pickup); };
}

} // namespace window
