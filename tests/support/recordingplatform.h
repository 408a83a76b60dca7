#pragma once

#include "pad/tracetext.h"
#include "workflow/platform.h"

#include <filesystem>
#include <string>

namespace testsupport {

// Sleeps and exits never: counts the pauses and the end, and writes them as trace lines
// ("pause 400", "end") when given a sink. The tests and the benchmarks share it.
class RecordingPlatform : public workflow::Platform {
public:
    explicit RecordingPlatform(pad::TraceSink sink = {}, std::filesystem::path folder = std::filesystem::current_path())
        : m_sink(std::move(sink))
        , m_folder(std::move(folder))
    {
    }

    void pause(int milliseconds) override
    {
        pausedMs += milliseconds;
        if (m_sink)
            m_sink(pad::formatPause(milliseconds));
    }
    void endProgram() override
    {
        ++ends;
        if (m_sink)
            m_sink(pad::formatEnd());
    }
    std::filesystem::path valueImageFolder() const override { return m_folder; }

    bool ended() const { return ends > 0; }

    long long pausedMs = 0;
    int ends = 0;

private:
    pad::TraceSink m_sink;
    std::filesystem::path m_folder;
};

} // namespace testsupport
