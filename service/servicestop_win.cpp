#include "service/servicestop.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace padservice {

namespace {

// Called on a thread of the system's own: the quit is posted to the application's.
BOOL WINAPI stopAsked(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void quitOnStop(QCoreApplication&)
{
    SetConsoleCtrlHandler(stopAsked, TRUE);
}

} // namespace padservice
