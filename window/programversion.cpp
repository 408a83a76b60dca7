#include "window/programversion.h"

#include <QCommandLineParser>
#include <QLatin1String>

namespace window {

namespace {

constexpr int kBits = sizeof(void*) * 8;

#if defined(_WIN32)
constexpr std::string_view kSystem = kBits == 64 ? "Windows x64" : "Windows x86";
#else
constexpr std::string_view kSystem = "Linux";
#endif

} // namespace

std::string versionLine(std::string_view program)
{
    return std::string(program) + " " PICKUP_VERSION " for " + std::string(kSystem) + " (" + std::to_string(kBits)
         + "-bit)";
}

std::string programVersion()
{
    return PICKUP_VERSION;
}

QString helpText(const QCommandLineParser& parser, const QString& program)
{
    QString text = parser.helpText();
    const QLatin1String placeholder("<executable_name>");
    if (const qsizetype at = text.indexOf(placeholder); at >= 0)
        text.replace(at, placeholder.size(), program);
    return text;
}

} // namespace window
