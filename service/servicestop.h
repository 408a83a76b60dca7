#pragma once

// The service stops when the system asks it to, as a service does: the application quits, so
// that what main() holds goes in order (each page closed and the pad handed back, the trace
// whole, the key and start page removed). POSIX: SIGTERM, SIGINT and SIGHUP; Windows: Ctrl-C and
// Ctrl-Break (a console closed ends the process at once, as the system does).

class QCoreApplication;

namespace padservice {

// Once, before the application's event loop runs.
void quitOnStop(QCoreApplication& app);

} // namespace padservice
