#include "pad/tracetext.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"

#include <gtest/gtest.h>

using testsupport::TraceText;

namespace {

struct Escape {
    const char* name;
    std::string text;
    const char* quoted;
};

const Escape kEscapes[] = {
    {"plain", "John Doe", R"("John Doe")"},
    {"empty", "", R"("")"},
    {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
    {"newline", "a\nb", R"("a\nb")"},
    {"other controls as lower-case hex", std::string("\x01\t\r\x1f\x7f", 5), R"("\x01\x09\x0d\x1f\x7f")"},
    {"NUL inside", std::string("a\0b", 3), R"("a\x00b")"},
    {"UTF-8 as it is", "Zoë 山田", "\"Zoë 山田\""},
};

TEST(TraceText, QuotesTextWithItsEscapes)
{
    for (const Escape& row : kEscapes) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pad::quoteText(row.text), row.quoted);
    }
}

// Refuses one id and answers the rest with nothing.
class RefusingTarget : public pad::DispatchTarget {
public:
    pad::Result invoke(int id, pad::InvokeKind, const pad::Args&) override
    {
        if (id == 104)
            throw pad::RefusedCall(id, "no picture with handle 9");
        return std::nullopt;
    }
};

TEST(TracingTarget, WritesARefusalAsAnErrorLineAndRethrows)
{
    RefusingTarget device;
    TraceText trace;
    pad::TracingTarget traced(device, trace.sink());
    traced.invoke(67, pad::InvokeKind::Call, {});
    EXPECT_THROW(traced.invoke(104, pad::InvokeKind::Call, {std::int32_t{9}}), pad::RefusedCall);
    EXPECT_EQ(trace.text, "call 67\nerror 104 \"no picture with handle 9\"\n");
}

TEST(TracingTarget, WritesEventsBeforePassingThemOn)
{
    testsupport::ScriptedTarget device;
    TraceText trace;
    pad::TracingTarget traced(device, trace.sink());
    traced.setEventSink([&](int index) { trace.sink()("handled " + std::to_string(index)); });
    device.raise(10);
    EXPECT_EQ(trace.text, "event 10\nhandled 10\n");
}

} // namespace
