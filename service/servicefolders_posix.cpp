#include "service/servicefolders.h"

#include "files/systemerror.h"
#include "pad/tracetext.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace padservice {

namespace {

std::filesystem::path fromEnvironment(const char* name, const char* homeFallback)
{
    if (const char* value = std::getenv(name); value && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        throw std::runtime_error(std::string("neither ") + name + " nor HOME names a folder");
    return std::filesystem::path(home) / homeFallback;
}

[[noreturn]] void folderFailure(const std::filesystem::path& folder, const std::string& why)
{
    throw std::runtime_error("cannot use the folder " + pad::quoteText(folder.string()) + ": " + why);
}

} // namespace

std::filesystem::path startFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / "pickup-padservice";
    return fromEnvironment("XDG_CACHE_HOME", ".cache") / "pickup-demo" / "padservice";
}

std::filesystem::path settingsFile()
{
    return fromEnvironment("XDG_CONFIG_HOME", ".config") / "pickup-demo" / "padservice.conf";
}

void makePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error)
        folderFailure(folder.parent_path(), error.message());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        folderFailure(folder, files::describeSystemError(errno));
    // Whatever stood there already must be this user's own folder, not a link to one elsewhere.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        folderFailure(folder, files::describeSystemError(errno));
    if (!S_ISDIR(status.st_mode))
        folderFailure(folder, "it is not a folder");
    if (status.st_uid != ::geteuid())
        folderFailure(folder, "it belongs to another user");
    if ((status.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        folderFailure(folder, files::describeSystemError(errno));
}

void makePrivateFile(const std::filesystem::path& file)
{
    if (::chmod(file.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make " + pad::quoteText(file.string())
                                 + " private: " + files::describeSystemError(errno));
}

} // namespace padservice
