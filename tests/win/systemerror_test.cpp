// The system's texts for its error codes on Windows, as the messages of file failures use them.
#include "files/systemerror.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(SystemError, IsTheSystemsSentenceWithoutItsFullStop)
{
    for (const DWORD code : {DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_DISK_FULL)}) {
        SCOPED_TRACE(code);
        const std::string text = files::describeSystemError(code);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.back(), '\n');
        EXPECT_EQ(files::systemMessageText(code).rfind(text, 0), 0u);
    }
}

TEST(SystemError, ACodeWithoutTextIsNamedByItsNumber)
{
    EXPECT_EQ(files::systemMessageText(0x2fffffff), "");
    EXPECT_EQ(files::describeSystemError(0x2fffffff), "Error 805306367");
}

} // namespace
