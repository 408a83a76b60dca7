#include "tests/workflow/imagechecks.h"
#include "tests/workflow/workflowfixture.h"
#include "workflow/fileerror.h"
#include "workflow/filereplacement.h"
#include "workflow/valueimagefile.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <string_view>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using workflow::FileError;
using workflowtest::entries;
using workflowtest::fileBytes;
using workflowtest::Fixture;
using workflowtest::isWhite;

namespace fs = std::filesystem;

const std::set<std::string> kThreeFiles{"Insurance.BMP", "Name.BMP", "PNums.BMP"};

// The message of the FileError the action throws; empty if it throws none.
std::string fileFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& error) {
        return error.what();
    }
    return {};
}

void writeText(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// What is loaded is the file just written, even beside a stale file spelt with another case.
TEST(ValueFiles, AStaleCaseVariantBesideItIsNeverRead)
{
    Fixture f;
    QImage stale(60, 13, QImage::Format_RGB32);
    stale.fill(Qt::black);
    ASSERT_TRUE(stale.save(QString::fromStdString((f.folder() / "PNums.bmp").string()), "BMP"));
    const std::string staleBytes = fileBytes(f.folder() / "PNums.bmp");

    f.demo.Begin("", "", "");
    EXPECT_TRUE(isWhite(*f.pictures.find(pad::PictureTable::kPNumbers)));
    EXPECT_EQ(fileBytes(f.folder() / "PNums.bmp"), staleBytes);
    EXPECT_TRUE(fs::is_regular_file(f.folder() / "PNums.BMP"));
}

TEST(ValueFiles, ASymbolicLinkIsReplacedNotWrittenThrough)
{
    Fixture f;
    const fs::path elsewhere = f.folder() / "elsewhere.txt";
    writeText(elsewhere, "keep me");
    fs::create_symlink(elsewhere, f.folder() / "Name.BMP");

    f.demo.Begin("1", "Jane Doe", "X");
    EXPECT_EQ(fileBytes(elsewhere), "keep me");
    EXPECT_FALSE(fs::is_symlink(f.folder() / "Name.BMP"));
    EXPECT_TRUE(fs::is_regular_file(f.folder() / "Name.BMP"));
}

// The failing file is named in full with the reason; what was written before it is whole, the
// files after it keep the earlier Begin's content, no temporary file is left, nothing is drawn.
TEST(ValueFiles, ADirectoryInTheWayFailsClearlyAndLeavesTheOtherFilesWhole)
{
    Fixture f;
    f.demo.Begin("1", "Jane Doe", "CBA Group");
    const std::string insuranceBefore = fileBytes(f.folder() / "Insurance.BMP");
    fs::remove(f.folder() / "Name.BMP");
    fs::create_directory(f.folder() / "Name.BMP");
    f.trace.take();

    EXPECT_EQ(fileFailure([&] { f.demo.Begin("2", "John Roe", "Other"); }),
              "cannot write value image \"" + (f.folder() / "Name.BMP").string() + "\": Is a directory");
    EXPECT_EQ(entries(f.folder()), kThreeFiles);
    EXPECT_TRUE(fs::is_directory(f.folder() / "Name.BMP"));
    EXPECT_EQ(fileBytes(f.folder() / "Insurance.BMP"), insuranceBefore);
    EXPECT_FALSE(isWhite(workflow::decodeValueImage(QByteArray::fromStdString(fileBytes(f.folder() / "PNums.BMP")),
                                                    f.folder() / "PNums.BMP")));
    EXPECT_EQ(f.trace.text, "");
}

TEST(ValueFiles, AReadOnlyFolderFailsClearlyAndKeepsTheEarlierFiles)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Fixture f;
    f.demo.Begin("1", "Jane Doe", "CBA Group");
    std::map<std::string, std::string> before;
    for (const std::string& name : kThreeFiles)
        before[name] = fileBytes(f.folder() / name);
    ASSERT_EQ(::chmod(f.folder().c_str(), 0555), 0);

    const std::string message = fileFailure([&] { f.demo.Begin("2", "John Roe", "Other"); });
    ::chmod(f.folder().c_str(), 0755);
    EXPECT_EQ(message, "cannot write value image \"" + (f.folder() / "PNums.BMP").string() + "\": Permission denied");
    EXPECT_EQ(entries(f.folder()), kThreeFiles);
    for (const std::string& name : kThreeFiles)
        EXPECT_EQ(fileBytes(f.folder() / name), before[name]) << name;
}

// A write that stops partway (here: the process may not grow a file past 1000 bytes) leaves no
// partial file, neither under the final name nor as a stray temporary one.
TEST(ValueFiles, AWriteThatFailsPartwayLeavesTheEarlierFilesWhole)
{
    Fixture f;
    f.demo.Begin("1", "Jane Doe", "CBA Group");
    std::map<std::string, std::string> before;
    for (const std::string& name : kThreeFiles)
        before[name] = fileBytes(f.folder() / name);
    ASSERT_GT(before["PNums.BMP"].size(), 1000u);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1000;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = fileFailure([&] { f.demo.Begin("2", "John Roe", "Other"); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, "cannot write value image \"" + (f.folder() / "PNums.BMP").string() + "\": File too large");
    EXPECT_EQ(entries(f.folder()), kThreeFiles);
    for (const std::string& name : kThreeFiles)
        EXPECT_EQ(fileBytes(f.folder() / name), before[name]) << name;
}

TEST(ValueFiles, AMissingFolderFailsClearly)
{
    QTemporaryDir dir;
    const fs::path gone = fs::path(dir.path().toStdString()) / "gone";
    testsupport::ScriptedTarget device;
    pad::PadControl control{device};
    pad::PictureTable pictures;
    testsupport::RecordingPlatform platform{{}, gone};
    workflow::DemoWorkflow demo{control, pictures, platform};

    EXPECT_EQ(fileFailure([&] { demo.Begin("1", "2", "3"); }),
              "cannot write value image \"" + (gone / "PNums.BMP").string() + "\": No such file or directory");
}

// The seam reads back no more than it is told to expect, and a longer file fails before it is
// moved into place: the earlier file stays and nothing is left beside it.
TEST(ValueFiles, AReadBackLongerThanExpectedFailsAndKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Name.BMP";
    writeText(file, "earlier");

    EXPECT_EQ(fileFailure([&] { workflow::replaceFileAndReadBack(file, "0123456789", 9); }),
              "cannot read value image \"" + file.string() + "\": it holds more than the 9 bytes expected");
    EXPECT_EQ(fileBytes(file), "earlier");
    EXPECT_EQ(entries(file.parent_path()), std::set<std::string>{"Name.BMP"});

    EXPECT_EQ(workflow::replaceFileAndReadBack(file, "0123456789", 10), QByteArray("0123456789"));
    EXPECT_EQ(fileBytes(file), "0123456789");
    EXPECT_EQ(entries(file.parent_path()), std::set<std::string>{"Name.BMP"});
}

// A value image too large to be read back is refused before anything is written.
TEST(ValueFiles, AnImageTooLargeToReadBackIsNotWritten)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Name.BMP";
    writeText(file, "earlier");
    QImage large(300, 100, QImage::Format_RGB32);
    large.fill(Qt::white);

    const std::string message = fileFailure([&] { workflow::writeValueImageFile(large, file); });
    EXPECT_EQ(message.rfind("cannot write value image \"" + file.string() + "\": its ", 0), 0u) << message;
    EXPECT_NE(message.find(" bytes are more than a value image's 65536"), std::string::npos) << message;
    EXPECT_EQ(fileBytes(file), "earlier");
    EXPECT_EQ(entries(file.parent_path()), std::set<std::string>{"Name.BMP"});
}

// --- leftovers of a run killed while writing ------------------------------------------------

constexpr std::array<std::string_view, 3> kOurNames{"PNums.BMP", "Name.BMP", "Insurance.BMP"};
constexpr auto kMinute = std::chrono::seconds(60);

enum class Age { Old, Young, Future };

// Dates the entry itself, a symbolic link not followed.
void date(const fs::path& entry, Age age)
{
    const std::time_t now = std::time(nullptr);
    const std::time_t at = age == Age::Old ? now - 120 : age == Age::Young ? now - 5 : now + 3600;
    const timespec times[2] = {{at, 0}, {at, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
}

TEST(StaleTemporaries, OnlyOldRegularFilesOfOurOwnNamingAreRemoved)
{
    enum class Kind { File, Link, Directory };
    struct Row {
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
    QTemporaryDir dir;
    QTemporaryDir outsideDir;
    const fs::path folder = dir.path().toStdString();
    const fs::path outside = fs::path(outsideDir.path().toStdString()) / ".Insurance.BMP.3333333333333333.tmp";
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
        date(entry, row.age);
    }

    workflow::removeStaleTemporaries(folder, kOurNames, kMinute);
    for (const Row& row : rows)
        EXPECT_EQ(!fs::exists(fs::symlink_status(folder / row.name)), row.removed) << row.name;
    EXPECT_EQ(fileBytes(outside), "outside");
    EXPECT_EQ(fileBytes(folder / ".PNums.BMP.1111111111111111.tmp"), ".PNums.BMP.1111111111111111.tmp");
}

// Neither a leftover that cannot be removed nor a folder that cannot be read is an error: the
// write that follows says what is wrong with the folder.
TEST(StaleTemporaries, WhatCannotBeRemovedIsLeftWithoutAnError)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const fs::path leftover = folder / ".PNums.BMP.0123456789abcdef.tmp";
    writeText(leftover, "left");
    date(leftover, Age::Old);

    // Root removes files from a folder without write permission, but not from an immutable one.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    int flags = 0;
    bool locked = false;
    if (::geteuid() != 0) {
        locked = ::chmod(folder.c_str(), 0555) == 0;
    } else if (::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) == 0) {
        int immutable = flags | FS_IMMUTABLE_FL;
        locked = ::ioctl(folderFd, FS_IOC_SETFLAGS, &immutable) == 0;
    }
    if (!locked) {
        ::close(folderFd);
        GTEST_SKIP() << "cannot make the folder refuse removals here";
    }

    EXPECT_NO_THROW(workflow::removeStaleTemporaries(folder, kOurNames, kMinute));
    EXPECT_NO_THROW(workflow::removeStaleTemporaries(folder / "missing", kOurNames, kMinute));
    if (::geteuid() == 0)
        ::ioctl(folderFd, FS_IOC_SETFLAGS, &flags);
    else
        ::chmod(folder.c_str(), 0755);
    ::close(folderFd);
    EXPECT_EQ(fileBytes(leftover), "left");
}

// Each Begin sweeps its folder before it writes: an old leftover goes, a young one stays.
TEST(StaleTemporaries, BeginRemovesOldLeftoversFirst)
{
    Fixture f;
    const fs::path old = f.folder() / ".Name.BMP.0123456789abcdef.tmp";
    const fs::path young = f.folder() / ".Name.BMP.fedcba9876543210.tmp";
    writeText(old, "old");
    writeText(young, "young");
    date(old, Age::Old);

    f.demo.Begin("1", "Jane Doe", "CBA Group");
    std::set<std::string> expected = kThreeFiles;
    expected.insert(young.filename().string());
    EXPECT_EQ(entries(f.folder()), expected);
}

TEST(ValueFiles, ARelativeFolderIsNamedInFull)
{
    const FileError error(FileError::Action::Write, "Name.BMP", "Permission denied");
    EXPECT_EQ(std::string(error.what()),
              "cannot write value image \"" + (fs::current_path() / "Name.BMP").string() + "\": Permission denied");
}

} // namespace
