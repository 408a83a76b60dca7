// The system files on any system (these run on Linux and under Wine): a replacement keeps the
// earlier file on every failure and leaves nothing beside it; the direct file and the reader
// take what stands at the path as it is.
#include "files/directfile.h"
#include "files/fileerror.h"
#include "files/filereplacement.h"
#include "files/regularfile.h"
#include "tests/files/scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using files::FileError;
using filestest::fileBytes;
using filestest::Folder;
using filestest::writeText;

// The error the action throws; fails the test when it throws none.
FileError failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const FileError& error) {
        return error;
    }
    ADD_FAILURE() << "no FileError";
    return FileError(FileError::Action::Read, {}, "none");
}

// The read-back takes no more than it is told to expect, and a longer file fails before it is
// moved into place: the earlier file stays and nothing is left beside it.
TEST(Replacement, AReadBackLongerThanExpectedFailsAndKeepsTheEarlierFile)
{
    Folder folder;
    const fs::path file = folder / "Name.BMP";
    writeText(file, "earlier");

    const FileError error = failureOf([&] { files::replaceFileAndReadBack(file, "0123456789", 9); });
    EXPECT_EQ(std::string(error.what()),
              "cannot read \"" + files::pathText(file) + "\": it holds more than the 9 bytes expected");
    EXPECT_EQ(error.cause(), FileError::Cause::TooLarge);
    EXPECT_EQ(fileBytes(file), "earlier");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"Name.BMP"});

    EXPECT_EQ(files::replaceFileAndReadBack(file, "0123456789", 10), "0123456789");
    EXPECT_EQ(fileBytes(file), "0123456789");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"Name.BMP"});
}

// What the asset generator relies on: new content written but never committed changes nothing.
TEST(Replacement, OneNotCommittedLeavesTheEarlierFileAndNothingBesideIt)
{
    Folder folder;
    const fs::path file = folder / "logo.bmp";
    writeText(file, "earlier");
    {
        files::FileReplacement replacement(file);
        replacement.write(std::string(100000, 'x'));
    }
    EXPECT_EQ(fileBytes(file), "earlier");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"logo.bmp"});
}

// Larger than one read or write step of the loops, and shorter than what it replaces.
TEST(Replacement, ReplacesALongerEarlierFileWhole)
{
    Folder folder;
    const fs::path file = folder / "PNums.BMP";
    writeText(file, std::string(70000, 'e'));
    std::string bytes(40000, 'n');
    bytes[39999] = 'z';
    EXPECT_EQ(files::replaceFileAndReadBack(file, bytes, bytes.size()), bytes);
    EXPECT_EQ(fileBytes(file), bytes);
    EXPECT_EQ(folder.entries(), std::set<std::string>{"PNums.BMP"});
}

// A folder in the way: named with the final path, and it stays as it was.
TEST(Replacement, AFolderInTheWayFailsNamingThePath)
{
    Folder folder;
    const fs::path file = folder / "Name.BMP";
    fs::create_directory(file);
    writeText(file / "inside.txt", "kept");

    const FileError error = failureOf([&] { files::replaceFile(file, "new"); });
    EXPECT_EQ(error.action(), FileError::Action::Write);
    EXPECT_EQ(error.file(), file);
    EXPECT_EQ(error.cause(), FileError::Cause::System);
    EXPECT_FALSE(error.reason().empty());
    EXPECT_EQ(std::string(error.what()), "cannot write \"" + files::pathText(file) + "\": " + error.reason());
    EXPECT_EQ(fileBytes(file / "inside.txt"), "kept");
    EXPECT_EQ(folder.entries(), std::set<std::string>{"Name.BMP"});
}

TEST(Replacement, AMissingFolderFailsBeforeAnythingIsWritten)
{
    Folder folder;
    const fs::path file = folder / "gone" / "Name.BMP";
    const FileError error = failureOf([&] { files::replaceFile(file, "new"); });
    EXPECT_EQ(error.action(), FileError::Action::Write);
    EXPECT_EQ(error.file(), file);
    EXPECT_TRUE(folder.entries().empty());
}

// A name that std::filesystem cannot give as a narrow string (on Windows one with a lone
// surrogate, which the system's names may hold; elsewhere bytes that are no UTF-8) is still a
// name: written where the system takes it, else refused with the system's reason and named in
// the error, never an exception of another kind.
fs::path nameOutsideTheCodePage()
{
    if constexpr (sizeof(fs::path::value_type) == 2)
        return fs::path(std::wstring{L'a', wchar_t(0xD800), L'.', L'B', L'M', L'P'});
    else
        return fs::path(std::string("a\xFF.BMP"));
}

TEST(Replacement, ANameOutsideTheCodePageIsWrittenOrNamedInItsError)
{
    const std::string shown = sizeof(fs::path::value_type) == 2 ? "a\xED\xA0\x80.BMP" : "a\xFF.BMP";
    EXPECT_EQ(files::pathText(nameOutsideTheCodePage()), shown) << "a lone surrogate as WTF-8";

    Folder folder;
    const fs::path file = folder.path() / nameOutsideTheCodePage();
    try {
        files::replaceFile(file, "new");
        EXPECT_EQ(fileBytes(file), "new");
        EXPECT_EQ(folder.entries(), std::set<std::string>{shown});
    } catch (const FileError& error) {
        EXPECT_EQ(error.file(), file);
        EXPECT_EQ(std::string(error.what()), "cannot write \"" + files::pathText(file) + "\": " + error.reason());
        EXPECT_TRUE(folder.entries().empty());
    }
}

TEST(DirectFile, EmptiesAnEarlierFileAndWritesEveryPiece)
{
    Folder folder;
    const fs::path file = folder / "trace";
    writeText(file, std::string(5000, 'o'));
    files::DirectFile trace(file.string());
    trace.write("call 99\n");
    trace.write(std::string(70000, 'x'));
    trace.write("end\n");
    trace.close();
    EXPECT_EQ(fileBytes(file), "call 99\n" + std::string(70000, 'x') + "end\n");
}

TEST(DirectFile, AFolderAtThePathFailsNamingIt)
{
    Folder folder;
    const FileError error = failureOf([&] { files::DirectFile trace(folder.path().string()); });
    EXPECT_EQ(error.action(), FileError::Action::Write);
    EXPECT_EQ(error.file(), folder.path());
    EXPECT_FALSE(error.reason().empty());
}

// A path is named in its error whatever its bytes: here a folder named by a lead byte of the
// double-byte code pages (932, 936, 949, 950) without its trail byte, which those refuse and
// the others read (and which is missing, so every system refuses the path).
TEST(SystemFiles, APathIsNamedInItsErrorWhateverItsBytes)
{
    Folder folder;
    const std::string separator(1, char(fs::path::preferred_separator));
    const std::string path = folder.path().string() + separator + "\x81\x39" + separator + "scenario.txt";
    const struct {
        const char* verb;
        std::function<void()> open;
    } kOpens[] = {
        {"cannot read", [&] { files::readRegularFile(path, 10); }},
        {"cannot write", [&] { files::DirectFile trace(path); }},
    };
    for (const auto& open : kOpens) {
        SCOPED_TRACE(open.verb);
        const FileError error = failureOf(open.open);
        EXPECT_EQ(error.file().parent_path().parent_path(), folder.path());
        EXPECT_EQ(error.file().filename(), "scenario.txt");
        EXPECT_FALSE(error.reason().empty());
        EXPECT_EQ(std::string(error.what()),
                  std::string(open.verb) + " \"" + files::pathText(error.file()) + "\": " + error.reason());
    }
}

// The limit is exact: a file of that size reads whole, one byte more is refused, and so is
// what is not a regular file, without reading it.
TEST(RegularFile, ReadsWholeUpToTheLimitAndRefusesTheRest)
{
    Folder folder;
    const fs::path file = folder / "scenario.txt";
    std::string text(100000, 's');
    text[99999] = 'z';
    writeText(file, text);
    EXPECT_EQ(files::readRegularFile(file.string(), text.size()), text);
    EXPECT_EQ(files::readRegularFile(file.string(), text.size() * 4), text);
    writeText(folder / "empty.txt", "");
    EXPECT_EQ(files::readRegularFile((folder / "empty.txt").string(), 0), "");

    const FileError tooLarge = failureOf([&] { files::readRegularFile(file.string(), text.size() - 1); });
    EXPECT_EQ(tooLarge.cause(), FileError::Cause::TooLarge);
    EXPECT_EQ(tooLarge.action(), FileError::Action::Read);

    const FileError folderRead = failureOf([&] { files::readRegularFile(folder.path().string(), 10); });
    EXPECT_EQ(folderRead.cause(), FileError::Cause::NotRegular);
    EXPECT_EQ(folderRead.reason(), "a directory");

    const FileError missing = failureOf([&] { files::readRegularFile((folder / "missing.txt").string(), 10); });
    EXPECT_EQ(missing.cause(), FileError::Cause::System);
    EXPECT_EQ(missing.file(), folder / "missing.txt");
    EXPECT_FALSE(missing.reason().empty());
}

} // namespace
