// libpadservice-heapprobe.so: preloaded into pickup-padservice by the memory benchmark, so the
// service's malloc heap (Qt's and ours, everything new and malloc hand out) can be read beside
// its resident size without changing the service. Each byte written to the FIFO named by
// PADSERVICE_HEAP_FIFO is answered by one line on the service's standard error:
//
//   padservice-heap: in use N bytes, arenas N bytes, mmapped N bytes
//
// (mallinfo2: in use is the arenas' allocated bytes plus the mmapped ones). The probe reads the
// FIFO on a thread of its own, started before main; without the variable it does nothing.

#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

void* answer(void* path)
{
    for (;;) {
        // Opened anew whenever the last writer went, so every sitting of the benchmark is heard.
        const int fifo = ::open(static_cast<const char*>(path), O_RDONLY | O_CLOEXEC);
        if (fifo < 0)
            return nullptr;
        char requests[64];
        ssize_t got;
        while ((got = ::read(fifo, requests, sizeof requests)) > 0 || (got < 0 && errno == EINTR)) {
            for (ssize_t i = 0; i < got; ++i) {
                const struct mallinfo2 info = mallinfo2();
                char line[160];
                const int length = std::snprintf(line, sizeof line,
                                                 "padservice-heap: in use %zu bytes, arenas %zu bytes, mmapped %zu bytes\n",
                                                 info.uordblks + info.hblkhd, info.arena, info.hblkhd);
                if (length > 0 && ::write(STDERR_FILENO, line, std::size_t(length)) < 0)
                    break;
            }
        }
        ::close(fifo);
    }
}

__attribute__((constructor)) void startProbe()
{
    const char* path = std::getenv("PADSERVICE_HEAP_FIFO");
    if (!path || !*path)
        return;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    pthread_create(&thread, &attributes, answer, const_cast<char*>(path));
    pthread_attr_destroy(&attributes);
}

} // namespace
