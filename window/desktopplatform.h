#pragma once

#include "window/padassembly.h"
#include "workflow/platform.h"

#include <functional>
#include <string>

namespace window {

// The real platform: a pause holds the handler, and every pad event and operator input after it,
// while the windows stay alive; the end is immediate, after the step the assembly gave (the
// control let go of), and the value images go to the working directory.
class DesktopPlatform : public workflow::Platform, public ImmediateEnd {
public:
    void pause(int milliseconds) override;
    [[noreturn]] void endProgram() override;
    std::filesystem::path valueImageFolder() const override;
    void beforeEnd(std::function<void()> step) override;

private:
    std::function<void()> m_beforeEnd;
};

// Ends the program with one clear message on stderr and, where a display exists, in a message
// box; exit status 1.
[[noreturn]] void reportFailureAndExit(const std::string& message);

} // namespace window
