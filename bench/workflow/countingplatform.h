#pragma once

#include "workflow/platform.h"

#include <filesystem>

// Counts pauses and ends instead of sleeping and exiting, so a benchmark measures the work.
class CountingPlatform : public workflow::Platform {
public:
    explicit CountingPlatform(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }
    void pause(int milliseconds) override { pausedMs += milliseconds; }
    void endProgram() override { ++ends; }
    std::filesystem::path valueImageFolder() const override { return m_folder; }

    long long pausedMs = 0;
    int ends = 0;

private:
    std::filesystem::path m_folder;
};
