// Feeds any text to the trace line reader. A TraceTextError is the reader's answer; every other
// outcome is a finding and aborts, so libFuzzer keeps the input:
//   - any other exception;
//   - a line that, written out again, reads as another line, or is refused;
//   - a text by its size whose digest is not empty or 64 lower-case hex digits.

#include "fuzz/fuzzcheck.h"
#include "pad/tracetext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

using fuzz::finding;

void checkSummaries(const pad::TraceLine& line)
{
    const auto* crossing = std::get_if<pad::CrossingLine>(&line);
    if (!crossing)
        return;
    const auto check = [](const pad::TracedValue& value) {
        const auto* summary = std::get_if<pad::TextSummary>(&value);
        if (!summary || summary->sha256.empty())
            return;
        if (summary->sha256.size() != 64 || summary->sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
            finding("a digest read as " + pad::quoteText(summary->sha256));
    };
    for (const pad::TracedValue& arg : crossing->args)
        check(arg);
    if (crossing->result)
        check(*crossing->result);
}

void check(std::string_view text)
{
    pad::TraceLine line;
    try {
        line = pad::readTraceLine(text);
    } catch (const pad::TraceTextError&) {
        return;
    }
    checkSummaries(line);
    const std::string written = pad::formatTraceLine(line);
    try {
        if (!(pad::readTraceLine(written) == line))
            finding("written out again, the line reads as another: " + pad::quoteText(written));
    } catch (const pad::TraceTextError& error) {
        finding(std::string("written out again, the line is refused: ") + error.what());
    }
}

} // namespace

const char fuzz::kTargetName[] = "fuzz-trace";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::checkInput(data, size, check);
}
