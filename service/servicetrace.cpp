#include "service/servicetrace.h"

#include "files/fileerror.h"

#include <stdexcept>

namespace padservice {

namespace {

// A long text passes through in pieces of about this much, never held whole a second time.
constexpr std::size_t kBufferBytes = 64 * 1024;

} // namespace

ServiceTrace::ServiceTrace(const std::string& path, FailureHandler onFailure)
    : m_path(path)
    , m_onFailure(std::move(onFailure))
{
    try {
        m_file = std::make_unique<files::DirectFile>(path);
    } catch (const files::FileError& error) {
        throw std::runtime_error("cannot write trace " + pad::quoteText(path) + ": " + error.reason());
    }
}

void ServiceTrace::write(std::string_view piece)
{
    if (m_buffer.size() + piece.size() > kBufferBytes) {
        put(m_buffer);
        m_buffer.clear();
        if (piece.size() >= kBufferBytes)
            return put(piece);
    }
    m_buffer.append(piece);
}

void ServiceTrace::endLine()
{
    m_buffer.push_back('\n');
    put(m_buffer);
    m_buffer.clear();
}

void ServiceTrace::line(std::string_view text)
{
    write(text);
    endLine();
}

void ServiceTrace::finish()
{
    if (!m_file)
        return;
    try {
        m_file->close();
    } catch (const files::FileError& error) {
        m_onFailure("cannot write trace " + pad::quoteText(m_path) + ": " + error.reason());
    }
    m_file.reset();
}

void ServiceTrace::put(std::string_view bytes)
{
    if (!m_file || bytes.empty())
        return;
    try {
        m_file->write(bytes);
    } catch (const files::FileError& error) {
        // Said once: after a failure nothing more is written.
        m_file.reset();
        m_onFailure("cannot write trace " + pad::quoteText(m_path) + ": " + error.reason());
    }
}

} // namespace padservice
