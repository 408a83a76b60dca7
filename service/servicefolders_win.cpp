#include "service/servicefolders.h"

#include "pad/tracetext.h"

#include <QString>
#include <QtGlobal>

#include <stdexcept>
#include <string>
#include <system_error>

namespace padservice {

namespace {

// The user's own profile folders carry an access list for this user alone; what is made inside
// inherits it.
std::filesystem::path profileFolder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        throw std::runtime_error(std::string("%") + name + "% names no folder");
    return std::filesystem::path(value.toStdWString()) / L"PickupDemo";
}

} // namespace

std::filesystem::path startFolder()
{
    return profileFolder("LOCALAPPDATA") / L"padservice";
}

std::filesystem::path settingsFile()
{
    return profileFolder("APPDATA") / L"padservice.conf";
}

void makePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        throw std::runtime_error("cannot use the folder " + pad::quoteText(QString::fromStdWString(folder.wstring()).toStdString())
                                 + ": " + (error ? error.message() : std::string("it is not a folder")));
}

void makePrivateFile(const std::filesystem::path&)
{
}

} // namespace padservice
