#include "tools/outputfiles.h"

#include <QSaveFile>

#include <memory>
#include <stdexcept>

namespace assetgen {

namespace {

std::runtime_error writeError(const QSaveFile& file)
{
    return std::runtime_error("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

void writeFilesReplacing(const std::vector<OutputFile>& files)
{
    // A save file that goes without a commit removes its temporary file.
    std::vector<std::unique_ptr<QSaveFile>> pending;
    for (const OutputFile& output : files) {
        auto file = std::make_unique<QSaveFile>(output.path);
        if (!file->open(QIODevice::WriteOnly) || file->write(output.bytes) != output.bytes.size())
            throw writeError(*file);
        pending.push_back(std::move(file));
    }
    for (const auto& file : pending)
        if (!file->commit())
            throw writeError(*file);
}

} // namespace assetgen
