#pragma once

#include <filesystem>

namespace workflow {

// What the workflow needs of the world outside the pad, handed in by whoever creates it: the
// real program blocks and exits; tests and replay record the pauses and the end.
class Platform {
public:
    virtual ~Platform() = default;

    // Holds the handler for the given milliseconds: no pad event and no operator input is
    // handled until it returns. (The real one keeps the windows painting and answering.)
    virtual void pause(int milliseconds) = 0;

    // Ends the program at once. When it returns (in tests and replay), the workflow handles no
    // further event.
    virtual void endProgram() = 0;

    // Where the value images are written and read back.
    virtual std::filesystem::path valueImageFolder() const = 0;
};

} // namespace workflow
