#include "window/signaturelog.h"

#include <QDateTime>
#include <QString>

namespace window {

std::optional<std::string> recordTimeFrom(const std::string& text)
{
    const QDateTime time = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    // A time without a zone would be read as local, which says nothing certain in a log.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return time.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

} // namespace window
