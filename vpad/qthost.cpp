#include "vpad/qthost.h"

#include "pad/pixelfont.h"
#include "vpad/module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>

#include <memory>
#include <stdexcept>

namespace vpad {

namespace {

int g_objects = 0;
int g_classObjects = 0;
int g_locks = 0;
std::unique_ptr<QGuiApplication> g_application;   // only one the control started

// QGuiApplication keeps references to these for its life.
int g_argc = 1;
char g_programName[] = "pickup-simulatedpad";
char* g_argv[] = {g_programName, nullptr};

void startQt()
{
    if (QCoreApplication::instance())
        return;   // the host's own, or ours still standing
    const QString folder = QFileInfo(QString::fromStdWString(modulePath())).absolutePath();
    // Without its platform plugin Qt would end the host's process; say why instead.
    if (!QDir(folder + QStringLiteral("/platforms")).exists())
        throw std::runtime_error("Qt's platform plugins are not beside the virtual pad (" + QDir::toNativeSeparators(folder).toStdString()
                                 + "\\platforms)");
    QCoreApplication::setAttribute(Qt::AA_PluginApplication);
    QCoreApplication::setLibraryPaths({QDir::toNativeSeparators(folder)});
    g_application = std::make_unique<QGuiApplication>(g_argc, g_argv);
    pad::substituteMissingArial();
}

void stopQtWhenUnused()
{
    if (g_objects <= 0 && g_locks <= 0)
        g_application.reset();
}

} // namespace

ObjectUse::ObjectUse()
{
    startQt();
    ++g_objects;
}

ObjectUse::~ObjectUse()
{
    --g_objects;
    stopQtWhenUnused();
}

ClassObjectUse::ClassObjectUse() { ++g_classObjects; }

ClassObjectUse::~ClassObjectUse() { --g_classObjects; }

void lockServer(bool lock)
{
    if (!lock && g_locks == 0)
        return;   // an unlock without its lock: nothing to undo
    g_locks += lock ? 1 : -1;
    stopQtWhenUnused();
}

bool moduleUnused() { return g_objects <= 0 && g_classObjects <= 0 && g_locks <= 0; }

} // namespace vpad
