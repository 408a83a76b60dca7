#pragma once

#include "workflow/platform.h"
#include "pad/tracetext.h"

#include <filesystem>

namespace testsupport {

// Records pauses and the end as trace lines ("pause 400", "end"); sleeps and exits never.
class RecordingPlatform : public workflow::Platform {
public:
    RecordingPlatform(pad::TraceSink sink, std::filesystem::path folder = std::filesystem::current_path())
        : m_sink(std::move(sink))
        , m_folder(std::move(folder))
    {
    }

    void pause(int milliseconds) override { m_sink("pause " + std::to_string(milliseconds)); }
    void endProgram() override
    {
        m_sink("end");
        ended = true;
    }
    std::filesystem::path valueImageFolder() const override { return m_folder; }

    bool ended = false;

private:
    pad::TraceSink m_sink;
    std::filesystem::path m_folder;
};

} // namespace testsupport
