#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace assetgen {

struct OutputFile {
    QString path;
    QByteArray bytes;
};

// Makes the folders the paths need, writes every file to a temporary file beside its path, and
// only when all are written renames them over their paths, in order. A folder that cannot be
// made or a file that cannot be written leaves every old file as it was and takes back the
// folders it made. A rename that fails stops there: the files before it are the new ones, those
// after it the old ones. No file is ever left partly written, nor a temporary file behind.
// Throws std::runtime_error naming the folder or file and the reason.
void writeFilesReplacing(const std::vector<OutputFile>& outputs);

} // namespace assetgen
