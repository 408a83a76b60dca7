#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace assetgen {

struct OutputFile {
    QString path;
    QByteArray bytes;
};

// Writes every file to a temporary file beside its path, and only when all are written renames
// them over their paths, in order. A failure while writing leaves every old file as it was; no
// file is ever left partly written, nor a temporary file behind. Throws std::runtime_error
// naming the file and the reason.
void writeFilesReplacing(const std::vector<OutputFile>& files);

} // namespace assetgen
