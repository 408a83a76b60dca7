#pragma once

#include <QString>

#include <string>
#include <string_view>

class QCommandLineParser;

namespace window {

// "pickup-demo 0.1 for Windows x86 (32-bit)": the program, its version and what it was built
// for, which on Windows says which control bitness it can load.
std::string versionLine(std::string_view program);

// The version alone, "0.1".
std::string programVersion();

// Qt's help text for the parser, with the program's name as it was started: read before the
// application object exists, Qt has no name for it and writes a placeholder there.
QString helpText(const QCommandLineParser& parser, const QString& program);

} // namespace window
