#include "tools/outputfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace assetgen {

namespace {

std::runtime_error writeError(const QSaveFile& file)
{
    return std::runtime_error("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The folders made for a set of files, removed again, newest first, unless the files got
// written. Only ever folders this run made, and only while they are empty.
class MadeFolders {
public:
    MadeFolders() = default;
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    ~MadeFolders()
    {
        if (m_kept)
            return;
        std::error_code ignored;
        for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder)
            std::filesystem::remove(*folder, ignored);
    }

    // Makes folder and each missing folder above it.
    void make(const QString& folder)
    {
        std::vector<QString> missing;
        QString at = QFileInfo(folder).absoluteFilePath();
        while (!QFileInfo::exists(at)) {
            missing.push_back(at);
            const QString parent = QFileInfo(at).path();
            if (parent == at)
                break;
            at = parent;
        }
        if (QFileInfo::exists(at) && !QFileInfo(at).isDir())
            throw std::runtime_error("cannot make folder " + folder.toStdString() + ": " + at.toStdString()
                                     + " is not a folder");
        for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
            std::error_code error;
            if (!std::filesystem::create_directory(fsPath(*level), error) || error)
                throw std::runtime_error("cannot make folder " + level->toStdString() + ": "
                                         + (error ? error.message() : std::string("it appeared meanwhile")));
            m_made.push_back(fsPath(*level));
        }
    }

    void keep() { m_kept = true; }

private:
    std::vector<std::filesystem::path> m_made;
    bool m_kept = false;
};

} // namespace

void writeFilesReplacing(const std::vector<OutputFile>& files)
{
    // Declared first so it outlives the save files: their temporary files must be gone before
    // the folders holding them can be removed.
    MadeFolders folders;
    for (const OutputFile& output : files)
        folders.make(QFileInfo(output.path).path());

    // A save file that goes without a commit removes its temporary file.
    std::vector<std::unique_ptr<QSaveFile>> pending;
    for (const OutputFile& output : files) {
        auto file = std::make_unique<QSaveFile>(output.path);
        if (!file->open(QIODevice::WriteOnly) || file->write(output.bytes) != output.bytes.size())
            throw writeError(*file);
        pending.push_back(std::move(file));
    }
    // A rename that fails leaves the files before it in place; their folders are not empty,
    // and so they stay.
    for (const auto& file : pending)
        if (!file->commit())
            throw writeError(*file);
    folders.keep();
}

} // namespace assetgen
