#include "vpad/qthost.h"

#include "pad/pixelfont.h"
#include "vpad/module.h"

#include <windows.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace vpad {

namespace {

std::atomic<int> g_objects = 0;
std::atomic<int> g_classObjects = 0;
std::atomic<int> g_locks = 0;
std::atomic<DWORD> g_thread = 0;   // the control's, once its first object was made
std::unique_ptr<QGuiApplication> g_application;   // only one the control started, on its thread
std::atomic<bool> g_ownsApplication = false;

// QGuiApplication keeps references to these for its life.
int g_argc = 1;
char g_programName[] = "pickup-simulatedpad";
char* g_argv[] = {g_programName, nullptr};

bool onControlThread() { return g_thread == GetCurrentThreadId(); }

// The control's thread is this one, or the object is refused.
void claimThread()
{
    const DWORD current = GetCurrentThreadId();
    DWORD claimed = 0;
    if (g_thread.compare_exchange_strong(claimed, current)) {
        // The first object: Qt's application, where a host has one, must be on this thread too.
        const QCoreApplication* application = QCoreApplication::instance();
        if (!application || application->thread() == QThread::currentThread())
            return;
        g_thread = 0;
        throw WrongThread("the host's Qt application lives on another thread than " + std::to_string(current)
                          + ", where the virtual pad was asked for; a host must make and call it on its Qt thread");
    }
    if (claimed != current) {
        throw WrongThread("the virtual pad lives on thread " + std::to_string(claimed) + ", where its first object was made and Qt runs;"
                          " it cannot be made on thread " + std::to_string(current)
                          + " (a host must make and call it on one thread)");
    }
}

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
    g_ownsApplication = true;
    pad::substituteMissingArial();
}

// Off the control's thread Qt is left standing: the next release on its own thread stops it,
// and until then DllCanUnloadNow says no.
void stopQtWhenUnused()
{
    if (g_objects == 0 && g_locks == 0 && g_application && onControlThread()) {
        g_application.reset();
        g_ownsApplication = false;
    }
}

} // namespace

ObjectUse::ObjectUse()
{
    claimThread();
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
    if (lock) {
        ++g_locks;
        return;
    }
    int locks = g_locks;
    do {
        if (locks == 0)
            return;   // an unlock without its lock: nothing to undo
    } while (!g_locks.compare_exchange_weak(locks, locks - 1));
    stopQtWhenUnused();
}

bool moduleUnused() { return g_objects == 0 && g_classObjects == 0 && g_locks == 0 && !g_ownsApplication; }

} // namespace vpad
