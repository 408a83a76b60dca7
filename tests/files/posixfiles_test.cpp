// The system files on POSIX: the leftovers of a run killed while writing, and the system's own
// reasons in the errors.
#include "files/directfile.h"
#include "files/fileerror.h"
#include "files/filereplacement.h"
#include "files/regularfile.h"
#include "files/systemerror.h"
#include "tests/files/scratchfolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using files::FileError;
using filestest::fileBytes;
using filestest::writeText;
using filestest::Folder;

// The only names whose temporaries may be removed; the .Other.BMP row below is well formed but
// stays because its name is not in this list.
constexpr std::array<std::string_view, 3> kOurNames{"PNums.BMP", "Name.BMP", "Insurance.BMP"};
// The age limit handed to removeStaleTemporaries. The test dates lie well to either side of it,
// 120 and 5 seconds back, so a slow run does not tip a young file over.
constexpr auto kMinute = std::chrono::seconds(60);

// Relative to the clock when date runs: two minutes ago, five seconds ago, or an hour ahead.
enum class Age { Old, Young, Future };

// Dates the entry itself, a symbolic link not followed.
void date(const fs::path& entry, Age age)
{
    const std::time_t now = std::time(nullptr);
    const std::time_t at = age == Age::Old ? now - 120 : age == Age::Young ? now - 5 : now + 3600;
    // Access time and modification time, both set to the same whole second.
    const timespec times[2] = {{at, 0}, {at, 0}};
    // A failed assertion leaves only this function; the calling test carries on, already marked as
    // failed.
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
}

// Each row that must stay differs from a removable one in its age, its kind or its name. The
// accepted name is a dot, one of kOurNames, a dot, sixteen lowercase hex digits and .tmp; the near
// misses have capitals, fifteen digits, a suffix or no leading dot.
TEST(StaleTemporaries, OnlyOldRegularFilesOfOurOwnNamingAreRemoved)
{
    enum class Kind { File, Link, Directory };
    struct Row {
        // Also written as the file's content, so a survivor can be checked for being untouched.
        const char* name;
        Kind kind;
        Age age;
        bool removed;
    };
    const Row rows[] = {
        {".PNums.BMP.0123456789abcdef.tmp", Kind::File, Age::Old, true},
        {".Name.BMP.fedcba9876543210.tmp", Kind::File, Age::Old, true},
        {".Insurance.BMP.00000000deadbeef.tmp", Kind::File, Age::Old, true},
        // Possibly another program's, being written now.
        {".PNums.BMP.1111111111111111.tmp", Kind::File, Age::Young, false},
        {".Name.BMP.2222222222222222.tmp", Kind::File, Age::Future, false},
        {".Insurance.BMP.3333333333333333.tmp", Kind::Link, Age::Old, false},
        {".Name.BMP.4444444444444444.tmp", Kind::Directory, Age::Old, false},
        // Not our naming.
        {".PNums.BMP.xyz.tmp", Kind::File, Age::Old, false},
        {".PNums.BMP.0123456789ABCDEF.tmp", Kind::File, Age::Old, false},
        {".PNums.BMP.0123456789abcde.tmp", Kind::File, Age::Old, false},
        {".PNums.BMP.0123456789abcdef.tmp.x", Kind::File, Age::Old, false},
        {".Other.BMP.0123456789abcdef.tmp", Kind::File, Age::Old, false},
        {".pnums.bmp.0123456789abcdef.tmp", Kind::File, Age::Old, false},
        {"PNums.BMP.0123456789abcdef.tmp", Kind::File, Age::Old, false},
        {"PNums.BMP", Kind::File, Age::Old, false},
    };
    Folder dir;
    Folder outsideDir;
    const fs::path folder = dir.path();
    // The link's target is itself old and named like a leftover, so following the link could not
    // go unnoticed behind a wrong name or age.
    const fs::path outside = outsideDir.path() / ".Insurance.BMP.3333333333333333.tmp";
    writeText(outside, "outside");
    date(outside, Age::Old);
    for (const Row& row : rows) {
        const fs::path entry = folder / row.name;
        switch (row.kind) {
        case Kind::File:
            writeText(entry, row.name);
            break;
        case Kind::Link:
            fs::create_symlink(outside, entry);
            break;
        case Kind::Directory:
            fs::create_directory(entry);
            break;
        }
        // Dated last, because writing the content would set the modification time to now.
        date(entry, row.age);
    }

    files::removeStaleTemporaries(folder, kOurNames, kMinute);
    // symlink_status looks at the entry itself. Plain exists would follow the link and report it
    // gone if its target had been deleted.
    for (const Row& row : rows)
        EXPECT_EQ(!fs::exists(fs::symlink_status(folder / row.name)), row.removed) << row.name;
    EXPECT_EQ(fileBytes(outside), "outside");
    EXPECT_EQ(fileBytes(folder / ".PNums.BMP.1111111111111111.tmp"), ".PNums.BMP.1111111111111111.tmp");
}

// Neither a leftover that cannot be removed nor a folder that cannot be read is an error: the
// write that follows says what is wrong with the folder.
TEST(StaleTemporaries, WhatCannotBeRemovedIsLeftWithoutAnError)
{
    // The leftover is one that would normally be removed, old and properly named, so only the
    // locked folder can keep it in place.
    Folder dir;
    const fs::path folder = dir.path();
    const fs::path leftover = folder / ".PNums.BMP.0123456789abcdef.tmp";
    writeText(leftover, "left");
    date(leftover, Age::Old);

    // Root removes files from a folder without write permission, but not from an immutable one.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    // Holds the folder's flags as first read, so that the restoring call puts back exactly those.
    int flags = 0;
    bool locked = false;
    if (::geteuid() != 0) {
        // Removing a file takes write permission on its folder, not on the file, so 0555 on the
        // folder is enough.
        locked = ::chmod(folder.c_str(), 0555) == 0;
    } else if (::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) == 0) {
        int immutable = flags | FS_IMMUTABLE_FL;
        locked = ::ioctl(folderFd, FS_IOC_SETFLAGS, &immutable) == 0;
    }
    // Happens for root on a file system without these flags, for example. The descriptor is closed
    // first because GTEST_SKIP returns from the test.
    if (!locked) {
        ::close(folderFd);
        GTEST_SKIP() << "cannot make the folder refuse removals here";
    }

    EXPECT_NO_THROW(files::removeStaleTemporaries(folder, kOurNames, kMinute));
    EXPECT_NO_THROW(files::removeStaleTemporaries(folder / "missing", kOurNames, kMinute));
    // Undoes whichever lock was applied above. The checks before it are EXPECT, not ASSERT, so a
    // failure there does not skip this.
    if (::geteuid() == 0)
        ::ioctl(folderFd, FS_IOC_SETFLAGS, &flags);
    else
        ::chmod(folder.c_str(), 0755);
    ::close(folderFd);
    EXPECT_EQ(fileBytes(leftover), "left");
}

// The reasons are the system's own texts, as the operator reads them.
TEST(SystemReasons, AreTheSystemsOwnTexts)
{
    EXPECT_EQ(files::describeSystemError(ENOENT), "No such file or directory");
    EXPECT_EQ(files::describeSystemError(ENOSPC), "No space left on device");

    Folder dir;
    try {
        // The parent folder "gone" is never created, which makes the system answer ENOENT.
        files::replaceFile(dir.path() / "gone" / "Name.BMP", "new");
        ADD_FAILURE() << "written into a missing folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.reason(), "No such file or directory");
    }
    try {
        // On Linux this device can be opened, but each write to it fails with ENOSPC, which gives
        // a full disk without filling one.
        files::DirectFile full("/dev/full");
        // The error has to be thrown by the time write returns; one that showed up only on closing
        // would come too late and count as a failure.
        full.write("call 99\n");
        ADD_FAILURE() << "written to /dev/full";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write \"/dev/full\": No space left on device");
    }
    try {
        // /dev/null reads as empty at once, so without a check of the file's kind it would pass
        // for an empty file within the limit of 10.
        files::readRegularFile("/dev/null", 10);
        ADD_FAILURE() << "read a device";
    } catch (const FileError& error) {
        EXPECT_EQ(error.cause(), FileError::Cause::NotRegular);
        EXPECT_EQ(error.reason(), "a character device");
    }
}

} // namespace
