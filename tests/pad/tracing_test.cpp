#include "pad/padcontrol.h"
#include "pad/tracetext.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    {"lone surrogates in WTF-8 as their UTF-16 units", "a\xED\xA0\x80" "b\xED\xBF\xBF", R"("a\uD800b\uDFFF")"},
    {"a high and a low surrogate apart, each escaped", "\xED\xAF\xBF\xED\xB0\x80", R"("\uDBFF\uDC00")"},
    {"a pair as one character stands as it is", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    {"a cut surrogate is bytes", "\xED\xA0", "\"\xED\xA0\""},
};

TEST(TraceText, QuotesTextWithItsEscapesAndReadsItBack)
{
    for (const Escape& row : kEscapes) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pad::quoteText(row.text), row.quoted);
        std::string_view quoted = row.quoted;
        EXPECT_EQ(pad::readQuotedText(quoted), row.text);
        EXPECT_TRUE(quoted.empty());
    }
}

TEST(TraceText, ReadsAQuotedTextUpToItsClosingQuote)
{
    std::string_view text = R"("a \"b\" \x41\x4A" rest)";
    EXPECT_EQ(pad::readQuotedText(text), "a \"b\" AJ");   // upper-case hex is read too
    EXPECT_EQ(text, " rest");
}

struct BadQuote {
    const char* name;
    const char* text;
    const char* says;
};

const BadQuote kBadQuotes[] = {
    {"no opening quote", "abc\"", "expected a quoted text"},
    {"no closing quote", "\"abc", "unterminated quoted value"},
    {"backslash last", "\"abc\\", "unterminated quoted value"},
    {"one hex digit", "\"\\x4\"", "\\x needs two hex digits"},
    {"not hex", "\"\\xg0\"", "\\x needs two hex digits"},
    {"unknown escape", "\"\\t\"", "unknown escape \\t"},
    {"control byte escaped", "\"\\\x1b\"", "unknown escape: \\ before the byte \\x1b"},
    {"\\u with three hex digits", "\"\\uD80\"", "\\u needs four hex digits"},
    {"\\u cut short", "\"\\uD8", "\\u needs four hex digits"},
    {"\\u for a character that is no surrogate", "\"\\u0041\"", "\\u stands only for a lone surrogate (D800 to DFFF); other characters stand as they are"},
    {"\\u past the surrogates", "\"\\uE000\"", "\\u stands only for a lone surrogate (D800 to DFFF); other characters stand as they are"},
};

TEST(TraceText, RefusesAQuotedTextThatDoesNotRead)
{
    for (const BadQuote& row : kBadQuotes) {
        SCOPED_TRACE(row.name);
        std::string_view text = row.text;
        try {
            pad::readQuotedText(text);
            ADD_FAILURE() << "read";
        } catch (const pad::TraceTextError& e) {
            EXPECT_STREQ(e.what(), row.says);
        }
    }
}

using I2 = std::int16_t;
using I4 = std::int32_t;

struct Line {
    const char* text;
    pad::TraceLine read;
};

// Every kind of line, and the values at their limits: each reads as given and writes back the same.
const Line kLines[] = {
    {"call 99 I2:0 I2:-32768 I2:32767", pad::CrossingLine{99, pad::InvokeKind::Call, {I2{0}, I2{-32768}, I2{32767}}, {}}},
    {"call 67", pad::CrossingLine{67, pad::InvokeKind::Call, {}, {}}},
    {"call 107 I2:3 -> I2:1", pad::CrossingLine{107, pad::InvokeKind::Call, {I2{3}}, pad::TracedValue{I2{1}}}},
    {"call 111 I4:-2147483648 I4:2147483647 S:\"a b\\\"\\n\\x7f\"",
     pad::CrossingLine{111, pad::InvokeKind::Call, {I4{-2147483647 - 1}, I4{2147483647}, std::string("a b\"\n\x7f")}, {}}},
    {"put 49 S:\"\"", pad::CrossingLine{49, pad::InvokeKind::Put, {std::string()}, {}}},
    {"get 70 -> I4:40000", pad::CrossingLine{70, pad::InvokeKind::Get, {}, pad::TracedValue{I4{40000}}}},
    {"get 49 -> S:\"v1 -> x\"", pad::CrossingLine{49, pad::InvokeKind::Get, {}, pad::TracedValue{std::string("v1 -> x")}}},
    {"put 49 S:\"\\uD800ink\\uDC00\"", pad::CrossingLine{49, pad::InvokeKind::Put, {std::string("\xED\xA0\x80ink\xED\xB0\x80")}, {}}},
    {"put 49 S:<40000 bytes>", pad::CrossingLine{49, pad::InvokeKind::Put, {pad::TextSummary{40000, ""}}, {}}},
    {"get 49 -> S:<108 bytes sha256:9a0a7cd6ddd2f0c64555e8351bd2ee4fcd406ad0ad53edbabb9af800d69d1bef>",
     pad::CrossingLine{49, pad::InvokeKind::Get, {},
                       pad::TracedValue{pad::TextSummary{108, "9a0a7cd6ddd2f0c64555e8351bd2ee4fcd406ad0ad53edbabb9af800d69d1bef"}}}},
    {"call 103 I2:0 S:<0 bytes> S:\"x\"", pad::CrossingLine{103, pad::InvokeKind::Call, {I2{0}, pad::TextSummary{0, ""}, std::string("x")}, {}}},
    {"error 104 \"no picture with handle 9\"", pad::RefusalLine{104, "no picture with handle 9"}},
    {"error 42 \"\"", pad::RefusalLine{42, ""}},
    {"event 10", pad::EventLine{10}},
    {"pause 6500", pad::PauseLine{6500}},
    {"end", pad::EndLine{}},
};

TEST(TraceText, ReadsEveryKindOfLineAndWritesItBackTheSame)
{
    for (const Line& row : kLines) {
        SCOPED_TRACE(row.text);
        const pad::TraceLine read = pad::readTraceLine(row.text);
        EXPECT_EQ(read, row.read);
        EXPECT_EQ(pad::formatTraceLine(read), row.text);
    }
}

struct BadLine {
    const char* text;
    const char* says;
};

const BadLine kBadLines[] = {
    {"", "unknown line \"\" (call, get, put, error, event, pause or end)"},
    {"rest 5", "unknown line \"rest\" (call, get, put, error, event, pause or end)"},
    {"call", "the line ends where more is expected"},
    {"call x", "expected an id, got \"x\""},
    {"call 67 ", "a space at the end of the line"},
    {"call 99  I2:0", "expected one space between words"},
    {"call 99 I2:40000", "expected an I2 value (-32768..32767), got \"40000\""},
    {"call 99 I8:1", "expected a value (I2:, I4: or S:), got \"I8:1\""},
    {"call 107 I2:3 -> I2:1 I2:2", "expected the end of the line, got \" I2:2\""},
    {"call 103 S:\"a", "unterminated quoted value"},
    {"call 103 S:\"a\"b", "expected a space, got \"b\""},
    {"put 49 S:<x bytes>", "a text by its size reads S:<N bytes> or S:<N bytes sha256:HEX>, got no size in bytes"},
    {"put 49 S:<-1 bytes>", "a text by its size reads S:<N bytes> or S:<N bytes sha256:HEX>, got no size in bytes"},
    {"put 49 S:<99999999999999999999999 bytes>", "a text by its size reads S:<N bytes> or S:<N bytes sha256:HEX>, got no size in bytes"},
    {"put 49 S:<40 byte>", "a text by its size reads S:<N bytes> or S:<N bytes sha256:HEX>, got \" byte\" after the size"},
    {"put 49 S:<40 bytes", "a text by its size reads S:<N bytes> or S:<N bytes sha256:HEX>: the line ends before its >"},
    {"put 49 S:<40 bytes md5:0a>", "a text by its size reads S:<N bytes> or S:<N bytes sha256:HEX>, got \" md5:0a>\" where > should close it"},
    {"put 49 S:<40 bytes sha256:9A0A7CD6DDD2F0C64555E8351BD2EE4FCD406AD0AD53EDBABB9AF800D69D1BEF>",
     "a text's SHA-256 is 64 lower-case hex digits, got \"9A0A7CD6DDD2F0C64555E8351BD2EE4FCD406AD0AD53EDBABB9AF800D69D1BEF\""},
    {"put 49 S:<40 bytes sha256:9a0a>", "a text's SHA-256 is 64 lower-case hex digits, got \"9a0a\""},
    {"put 49 S:<40 bytes sha256:9a0a7cd6ddd2f0c64555e8351bd2ee4fcd406ad0ad53edbabb9af800d69d1bef0>",
     "a text's SHA-256 is 64 lower-case hex digits, got \"9a0a7cd6ddd2f0c64555e8351bd2ee4fcd406ad0ad53edbabb9af800d69d1bef0\""},
    {"put 49 S:<40 bytes> I2:1 x", "expected a value (I2:, I4: or S:), got \"x\""},
    {"error 104 why", "expected a quoted text"},
    {"event 10 11", "expected the end of the line, got \" 11\""},
    {"pause -", "expected milliseconds, got \"-\""},
    {"end now", "expected the end of the line, got \" now\""},
};

TEST(TraceText, RefusesALineOutsideTheGrammar)
{
    for (const BadLine& row : kBadLines) {
        SCOPED_TRACE(row.text);
        try {
            pad::readTraceLine(row.text);
            ADD_FAILURE() << "read";
        } catch (const pad::TraceTextError& e) {
            EXPECT_STREQ(e.what(), row.says);
        }
    }
}

// Collects what a TraceStream is given, each line's pieces joined.
struct JoinedLines : pad::TraceStream {
    std::string text;
    int pieces = 0;
    void write(std::string_view piece) override
    {
        text += piece;
        ++pieces;
    }
    void endLine() override { text += '\n'; }
};

// A text past the stream's buffer, with escapes at and around its joins, and a surrogate.
std::string longText()
{
    std::string text;
    for (int i = 0; text.size() < 40'000; ++i)
        text += (i % 7 == 0) ? std::string("\n\"\\\x01\xED\xA0\x80") : std::string("12 34 1.000 ") + std::to_string(i);
    return text;
}

TEST(TraceText, WritesALongTextInPiecesAsTheWholeLineHasIt)
{
    const std::string text = longText();
    const pad::Args args{std::int16_t{1}, text};
    const pad::Result answer = pad::Value{text};
    JoinedLines stream;
    pad::writeCrossing(stream, 49, pad::InvokeKind::Get, args, answer);
    const std::string line = pad::formatCrossing(49, pad::InvokeKind::Get, args, answer);
    EXPECT_EQ(stream.text, line + "\n");
    EXPECT_GT(stream.pieces, 2);
    const auto read = std::get<pad::CrossingLine>(pad::readTraceLine(line));
    EXPECT_EQ(read.args, (std::vector<pad::TracedValue>{std::int16_t{1}, text}));
    EXPECT_EQ(read.result, pad::TracedValue{text});
}

TEST(TraceText, WritesATextPastTheLongestBySizeAndDigest)
{
    std::vector<std::string> digested;
    const pad::TextForm form{3, [&digested](std::string_view text) {
                                 digested.emplace_back(text);
                                 return std::string(64, 'a');
                             }};
    const pad::Args args{std::string("abc"), std::string("abcd")};
    const std::string expected = "call 103 S:\"abc\" S:<4 bytes sha256:" + std::string(64, 'a') + ">";
    EXPECT_EQ(pad::formatCrossing(103, pad::InvokeKind::Call, args, {}, form), expected);
    JoinedLines stream;
    pad::writeCrossing(stream, 103, pad::InvokeKind::Call, args, {}, form);
    EXPECT_EQ(stream.text, expected + "\n");
    EXPECT_EQ(digested, (std::vector<std::string>{"abcd", "abcd"}));   // the long one alone
    EXPECT_EQ(pad::formatCrossing(103, pad::InvokeKind::Call, args, {}, pad::TextForm{3, {}}), "call 103 S:\"abc\" S:<4 bytes>");
}

// Every expected trace of the scenarios is in the grammar: each line reads, and writes back byte
// for byte. (The COM double's expected logs are not traces: they stand I4:HBITMAP for a native
// handle.)
TEST(TraceText, EveryExpectedTraceReadsBackToItself)
{
    std::vector<std::filesystem::path> traces;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PICKUP_SCENARIO_FOLDER)) {
        if (entry.path().extension() == ".trace")
            traces.push_back(entry.path());
    }
    ASSERT_FALSE(traces.empty());
    for (const std::filesystem::path& path : traces) {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        int number = 0;
        for (std::string text; std::getline(in, text);) {
            ++number;
            SCOPED_TRACE(path.filename().string() + ":" + std::to_string(number));
            try {
                EXPECT_EQ(pad::formatTraceLine(pad::readTraceLine(text)), text);
            } catch (const pad::TraceTextError& e) {
                ADD_FAILURE() << e.what();
            }
        }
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
    device.raise(pad::kKeyTouchedEvent);
    EXPECT_EQ(trace.text, "event 10\nhandled 10\n");
}

} // namespace
