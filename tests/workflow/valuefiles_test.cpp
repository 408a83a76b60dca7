/*
 * Puts obstacles in the way of the value image files and checks the error text and what is left in
 * the folder. Begin writes PNums.BMP, then Name.BMP, then Insurance.BMP, and draws on the pad only
 * after that, so the file that fails decides which ones are already new. Tests that change folder
 * rights or process limits put them back before they check anything, since a failed check must not
 * leave them in force.
 */
#include "files/fileerror.h"
#include "tests/workflow/imagechecks.h"
#include "tests/workflow/workflowfixture.h"
#include "workflow/valueimagefile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using files::FileError;
using workflowtest::entries;
using workflowtest::fileBytes;
using workflowtest::Fixture;
using workflowtest::isWhite;

namespace fs = std::filesystem;

// Compared with the folder's full listing, so a stray temporary file fails the test too.
const std::set<std::string> kThreeFiles{"Insurance.BMP", "Name.BMP", "PNums.BMP"};

// The message of the FileError the action throws; empty if it throws none.
std::string fileFailure(const std::function<void()>& action)
{
    // Other exception types pass through and fail the test. A Begin that wrongly succeeds gives an
    // empty text, which matches no expected message.
    try {
        action();
    } catch (const FileError& error) {
        return error.what();
    }
    return {};
}

void writeText(const fs::path& file, const std::string& text)
{
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // caller goes on.
    std::ofstream(file, std::ios::binary) << text;
}

// What is loaded is the file just written, even beside a stale file spelt with another case.
TEST(ValueFiles, AStaleCaseVariantBesideItIsNeverRead)
{
    Fixture f;
    QImage stale(60, 13, QImage::Format_RGB32);
    // Black, because the empty number below must give a white picture: reading the stale file
    // would show at once.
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
    // The file has to go first, as a directory cannot be made under a name that is taken.
    fs::remove(f.folder() / "Name.BMP");
    fs::create_directory(f.folder() / "Name.BMP");
    // Drops the first Begin's calls, so the empty trace at the end speaks for the failing Begin
    // alone.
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
    // Root is not held back by the permission bits, so the write would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Fixture f;
    f.demo.Begin("1", "Jane Doe", "CBA Group");
    std::map<std::string, std::string> before;
    for (const std::string& name : kThreeFiles)
        before[name] = fileBytes(f.folder() / name);
    // Without write permission no entry can be created or replaced in the folder, while the files
    // in it stay readable.
    ASSERT_EQ(::chmod(f.folder().c_str(), 0555), 0);

    const std::string message = fileFailure([&] { f.demo.Begin("2", "John Roe", "Other"); });
    ::chmod(f.folder().c_str(), 0755);
    // PNums.BMP is named because it is the first file written.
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
    // The limit only bites on a larger file. At 24 bits, 60 by 13 pixels take 180 x 13 = 2340
    // bytes before the headers.
    ASSERT_GT(before["PNums.BMP"].size(), 1000u);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit untouched, an ordinary user may raise it
    // again.
    small.rlim_cur = 1000;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, the "File
    // too large" expected below.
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
    // Built by hand instead of with Fixture, because the platform needs a folder that was never
    // created.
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

// A value image too large to be read back is refused before anything is written.
TEST(ValueFiles, AnImageTooLargeToReadBackIsNotWritten)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Name.BMP";
    writeText(file, "earlier");
    // 300 x 3 = 900 bytes a row, times 100 rows, is 90000 bytes, above the limit of 65536.
    QImage large(300, 100, QImage::Format_RGB32);
    large.fill(Qt::white);

    const std::string message = fileFailure([&] { workflow::writeValueImageFile(large, file); });
    // rfind from position 0 matches only at the start. The exact byte count between the two parts
    // is left open.
    EXPECT_EQ(message.rfind("cannot write value image \"" + file.string() + "\": its ", 0), 0u) << message;
    EXPECT_NE(message.find(" bytes are more than a value image's 65536"), std::string::npos) << message;
    EXPECT_EQ(fileBytes(file), "earlier");
    EXPECT_EQ(entries(file.parent_path()), std::set<std::string>{"Name.BMP"});
}

// --- leftovers of a run killed while writing ------------------------------------------------

// Each Begin sweeps its folder before it writes: an old leftover goes, a young one stays.
TEST(StaleTemporaries, BeginRemovesOldLeftoversFirst)
{
    Fixture f;
    // Both names have the form of a temporary file for Name.BMP, so only their age can tell them
    // apart.
    const fs::path old = f.folder() / ".Name.BMP.0123456789abcdef.tmp";
    const fs::path young = f.folder() / ".Name.BMP.fedcba9876543210.tmp";
    writeText(old, "old");
    writeText(young, "young");
    const std::time_t twoMinutesAgo = std::time(nullptr) - 120;
    // Access and modification time both go back 120 seconds; the young file keeps the time of its
    // writing.
    const timespec times[2] = {{twoMinutesAgo, 0}, {twoMinutesAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);

    f.demo.Begin("1", "Jane Doe", "CBA Group");
    std::set<std::string> expected = kThreeFiles;
    expected.insert(young.filename().string());
    EXPECT_EQ(entries(f.folder()), expected);
}

TEST(ValueFiles, ARelativeFolderIsNamedInFull)
{
    // A relative name is completed from the current directory, both in the message and in file().
    const FileError error = workflow::valueImageError(FileError::Action::Write, "Name.BMP", "Permission denied");
    EXPECT_EQ(std::string(error.what()),
              "cannot write value image \"" + (fs::current_path() / "Name.BMP").string() + "\": Permission denied");
    EXPECT_EQ(error.file(), fs::current_path() / "Name.BMP");
}

} // namespace
