#pragma once

// The service's trace (--trace FILE): a log written straight to its path, each line out whole as
// it ends, so whoever reads the file while the service runs sees every crossing so far. Lines are
// written from inside the pad's calls and events, where nothing may throw: a failed write goes to
// the failure handler, which ends the program.

#include "files/directfile.h"
#include "pad/tracetext.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace padservice {

class ServiceTrace : public pad::TraceStream {
public:
    using FailureHandler = std::function<void(const std::string& message)>;

    // Throws std::runtime_error, naming the file and why, where it cannot be made.
    ServiceTrace(const std::string& path, FailureHandler onFailure);

    void write(std::string_view piece) override;
    void endLine() override;
    void line(std::string_view text);
    // The file closed, checked: a file system may report a failed write only there.
    void finish();

private:
    void put(std::string_view bytes);

    std::string m_path;
    std::unique_ptr<files::DirectFile> m_file;
    std::string m_buffer;
    FailureHandler m_onFailure;
};

} // namespace padservice
