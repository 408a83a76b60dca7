#include "tools/outputfiles.h"

#include "files/fileerror.h"
#include "files/filereplacement.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace assetgen {

namespace {

std::runtime_error writeError(const QString& path, const std::string& reason)
{
    return std::runtime_error("cannot write " + path.toStdString() + ": " + reason);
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

void writeFilesReplacing(const std::vector<OutputFile>& outputs)
{
    // Declared first so it outlives the replacements: their temporary files must be gone before
    // the folders holding them can be removed.
    MadeFolders folders;
    for (const OutputFile& output : outputs)
        folders.make(QFileInfo(output.path).path());

    // Our own checked writes, not QSaveFile's: that commits a file whose last write failed, so a
    // full disk left empty images behind with a success. A replacement that goes without a commit
    // removes its temporary file.
    std::vector<std::unique_ptr<files::FileReplacement>> pending;
    for (const OutputFile& output : outputs) {
        // Refused before anything is put in place, where a rename would fail only after the
        // files before it had been replaced.
        if (QFileInfo(output.path).isDir())
            throw writeError(output.path, "Filename refers to a directory");
        try {
            auto file = std::make_unique<files::FileReplacement>(fsPath(output.path));
            file->write(std::string_view(output.bytes.constData(), std::size_t(output.bytes.size())));
            pending.push_back(std::move(file));
        } catch (const files::FileError& error) {
            throw writeError(output.path, error.reason());
        }
    }
    // A rename that fails leaves the files before it in place; their folders are not empty,
    // and so they stay.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        try {
            pending[i]->commit();
        } catch (const files::FileError& error) {
            throw writeError(outputs[i].path, error.reason());
        }
    }
    folders.keep();
}

} // namespace assetgen
