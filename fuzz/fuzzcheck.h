#pragma once

// What every fuzz target shares: a finding is told on stderr and aborts, so libFuzzer keeps the
// input, and an exception the target's own check does not expect is a finding too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace fuzz {

// The target's name, which starts each finding's line: every target defines it.
extern const char kTargetName[];

[[noreturn]] inline void finding(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", kTargetName, what.c_str());
    std::fflush(stderr);
    std::abort();
}

// libFuzzer's bytes, as text, through the target's check.
template <typename Check>
int checkInput(const std::uint8_t* data, std::size_t size, Check check)
{
    try {
        check(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception& e) {
        finding(std::string("unexpected exception: ") + e.what());
    }
    return 0;
}

} // namespace fuzz
