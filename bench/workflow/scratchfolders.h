#pragma once

// Where the benchmarks put the files they write: the system's temporary folder (TMPDIR, else
// /tmp: the benchmark's folder), and beside it the memory file system, where one is mounted.
#include <QDir>
#include <QString>

#include <optional>

#include <linux/magic.h>
#include <sys/vfs.h>

namespace benchfolders {

inline QString temporaryFolder()
{
    return QDir::tempPath();
}

inline std::optional<QString> memoryFolder()
{
    struct statfs info {};
    if (::statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC)
        return std::nullopt;
    return QStringLiteral("/dev/shm");
}

// A template for QTemporaryDir in folder.
inline QString scratchIn(const QString& folder)
{
    return folder + QStringLiteral("/workflow_bench-XXXXXX");
}

} // namespace benchfolders
