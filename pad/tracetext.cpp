/*
 * Writes calls to a pad, refusals, events and pauses as one-line texts, and reads such lines back.
 * The writers share one set of templates over an output type, so a line built as a string and one
 * streamed in pieces come out alike. The reader walks the line from the front with LineReader,
 * whose view shrinks as words are taken, and throws TraceTextError at the first thing that does
 * not fit. Writer and reader must change together: each escape and prefix that quoteInto,
 * summaryInto and ValueWriter produce has its counterpart in readQuotedText and LineReader.
 */
#include "pad/tracetext.h"

#include "pad/wholenumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace pad {

namespace {

// A surrogate code point in WTF-8's three bytes (ED A0..BF 80..BF): what a lone UTF-16
// surrogate read from a control becomes. Its value, or 0 where text does not start with one.
unsigned surrogateAt(std::string_view text)
{
    if (text.size() < 3)
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const auto second = static_cast<unsigned char>(text[1]);
    const auto third = static_cast<unsigned char>(text[2]);
    // The second byte decides: ED 80..9F leads the ordinary characters U+D000 to U+D7FF, and only
    // ED A0..BF is a surrogate.
    if (lead != 0xED || second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80)
        return 0;
    // ED A0 80 gives 0xD000 | 0x20 << 6 | 0, which is 0xD800; ED BF BF gives 0xDFFF. A real
    // surrogate is therefore never 0, and 0 is free to mean none.
    return 0xD000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
}

// Bytes that quoteText does not write as they stand: the escaped ones, and 0xED, which may
// lead a surrogate.
constexpr bool needsCare(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7f || byte == '"' || byte == '\\' || byte == 0xED;
}

// Worked out at compile time, so that the scan in quoteInto costs one lookup per byte.
constexpr auto kNeedsCare = [] {
    std::array<bool, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        table[byte] = needsCare(static_cast<unsigned char>(byte));
    return table;
}();

// What a line is written into: a string, or a fixed buffer that goes out to a TraceStream
// whenever it fills, so a line of any length passes through a few kilobytes.
class StringOut {
public:
    explicit StringOut(std::string& line)
        : m_line(line)
    {
    }
    void append(std::string_view bytes) { m_line.append(bytes); }

private:
    std::string& m_line;
};

// Nothing is flushed on destruction: whoever writes through this must call flush at the end, or
// the last bytes are lost. The bytes go out in the order they were appended.
class StreamOut {
public:
    explicit StreamOut(TraceStream& stream)
        : m_stream(stream)
    {
    }
    void append(std::string_view bytes)
    {
        // m_used never exceeds the buffer's size, so the subtraction cannot wrap. With 8000 bytes
        // held, a piece of 300 does not fit in the 192 left: the 8000 go out and the 300 start the
        // buffer again.
        if (bytes.size() > m_buffer.size() - m_used) {
            flush();
            // A piece as large as the whole buffer skips it. The flush before this keeps it behind
            // the bytes that came earlier.
            if (bytes.size() >= m_buffer.size()) {
                m_stream.write(bytes);
                return;
            }
        }
        std::memcpy(m_buffer.data() + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
    }
    void flush()
    {
        if (m_used)
            m_stream.write(std::string_view(m_buffer.data(), m_used));
        m_used = 0;
    }

private:
    TraceStream& m_stream;
    // Left uninitialised; only the first m_used bytes are ever read.
    std::array<char, 8192> m_buffer;
    std::size_t m_used = 0;
};

// quoteText's form, appended to out: runs of bytes that stand as they are go in one piece.
template <class Out>
void quoteInto(Out& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    static constexpr char kUpperHex[] = "0123456789ABCDEF";
    out.append("\"");
    std::size_t i = 0;
    while (i < text.size()) {
        // Each turn writes one run of plain bytes, possibly empty, and then the one byte or
        // surrogate that stopped it. Other bytes from 0x80 up count as plain, so UTF-8 text passes
        // unchanged.
        std::size_t plain = i;
        while (plain < text.size() && !kNeedsCare[static_cast<unsigned char>(text[plain])])
            ++plain;
        out.append(text.substr(i, plain - i));
        if (plain == text.size())
            break;
        i = plain;
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // Written as the UTF-16 unit it stands for, so that a trace shows it and stays UTF-8.
        if (const unsigned surrogate = surrogateAt(text.substr(i))) {
            const char unit[] = {'\\', 'u', kUpperHex[(surrogate >> 12) & 0xF], kUpperHex[(surrogate >> 8) & 0xF],
                                 kUpperHex[(surrogate >> 4) & 0xF], kUpperHex[surrogate & 0xF]};
            out.append(std::string_view(unit, sizeof unit));
            // The surrogate took three bytes, so the step of one at the end of the loop must be
            // skipped.
            i += 3;
            continue;
        }
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                // Two digits always, so what follows cannot be read as part of the escape: a tab
                // before the letter a becomes \x09a.
                const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
                out.append(std::string_view(escape, sizeof escape));
            } else {
                out.append(std::string_view(&c, 1));   // 0xED that leads no surrogate
            }
        }
        ++i;
    }
    out.append("\"");
}

template <class Out>
void summaryInto(Out& out, const TextSummary& summary)
{
    out.append("S:<");
    out.append(std::to_string(summary.bytes));
    out.append(" bytes");
    if (!summary.sha256.empty()) {
        out.append(" sha256:");
        out.append(summary.sha256);
    }
    out.append(">");
}

// Visitor for both kinds of value variant. The type prefix is kept because 5 as an I2 and 5 as an
// I4 are different values to the reader.
template <class Out>
struct ValueWriter {
    Out& out;
    const TextForm& form;

    void operator()(std::int16_t i2) const
    {
        out.append("I2:");
        out.append(std::to_string(i2));
    }
    void operator()(std::int32_t i4) const
    {
        out.append("I4:");
        out.append(std::to_string(i4));
    }
    void operator()(const std::string& text) const
    {
        // Counted in bytes; a text of exactly longestText bytes is still written in full. A longer
        // one keeps its size, and its hash if the form has a function for it, but cannot be turned
        // back into the text.
        if (text.size() > form.longestText) {
            summaryInto(out, TextSummary{text.size(), form.sha256 ? form.sha256(text) : std::string()});
            return;
        }
        out.append("S:");
        quoteInto(out, text);
    }
    void operator()(const TextSummary& summary) const { summaryInto(out, summary); }
};

// Values are Value (what crosses) or TracedValue (what a line read back holds).
template <class Out, class Values, class Answer>
void crossingInto(Out& out, int id, InvokeKind kind, const Values& args, const Answer& result, const TextForm& form)
{
    // A call with id 7, one I2 of 3 and an I4 answer of 9 reads: call 7 I2:3 -> I4:9. Without an
    // answer the line stops after the arguments.
    const ValueWriter<Out> value{out, form};
    out.append(kind == InvokeKind::Call ? "call " : kind == InvokeKind::Get ? "get " : "put ");
    out.append(std::to_string(id));
    for (const auto& arg : args) {
        out.append(" ");
        std::visit(value, arg);
    }
    if (result) {
        out.append(" -> ");
        std::visit(value, *result);
    }
}

} // namespace

std::string quoteText(std::string_view text)
{
    std::string quoted;
    // Room for the text and its two quotes; escapes make the string grow beyond that.
    quoted.reserve(text.size() + 2);
    StringOut out(quoted);
    quoteInto(out, text);
    return quoted;
}

std::string formatValue(const Value& value, const TextForm& form)
{
    std::string line;
    StringOut out(line);
    std::visit(ValueWriter<StringOut>{out, form}, value);
    return line;
}

std::string formatCrossing(int id, InvokeKind kind, const Args& args, const Result& result, const TextForm& form)
{
    std::string line;
    StringOut out(line);
    crossingInto(out, id, kind, args, result, form);
    return line;
}

void writeCrossing(TraceStream& stream, int id, InvokeKind kind, const Args& args, const Result& result, const TextForm& form)
{
    StreamOut out(stream);
    crossingInto(out, id, kind, args, result, form);
    // The buffer has to be emptied before the line is ended, or its last part would land after the
    // line's end.
    out.flush();
    stream.endLine();
}

std::string formatRefusal(int id, std::string_view why)
{
    return "error " + std::to_string(id) + ' ' + quoteText(why);
}

std::string formatEvent(int index)
{
    return "event " + std::to_string(index);
}

std::string formatPause(int milliseconds)
{
    return "pause " + std::to_string(milliseconds);
}

std::string formatEnd()
{
    return "end";
}

std::string formatTraceLine(const TraceLine& line, const TextForm& form)
{
    // One overload for each kind of line: std::visit does not compile if a kind in TraceLine has
    // none.
    struct Writer {
        const TextForm& form;
        std::string operator()(const CrossingLine& l) const
        {
            std::string text;
            StringOut out(text);
            crossingInto(out, l.id, l.kind, l.args, l.result, form);
            return text;
        }
        std::string operator()(const RefusalLine& l) const { return formatRefusal(l.id, l.why); }
        std::string operator()(const EventLine& l) const { return formatEvent(l.index); }
        std::string operator()(const PauseLine& l) const { return formatPause(l.milliseconds); }
        std::string operator()(const EndLine&) const { return formatEnd(); }
    };
    return std::visit(Writer{form}, line);
}

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw TraceTextError(what);
}

// An unknown escape as written (\t), or, for a control byte, in words: "\\x1b" would read as
// an escaped backslash.
std::string unknownEscape(char e)
{
    // Three characters mean that the byte stood as it is between its quotes. Otherwise the quotes
    // are cut off and the escaped form is shown: the byte 0x1b gives six characters, of which the
    // middle four, \x1b, are kept.
    const std::string shown = quoteText(std::string_view(&e, 1));
    if (shown.size() == 3)
        return std::string("unknown escape \\") + e;
    return "unknown escape: \\ before the byte " + shown.substr(1, shown.size() - 2);
}

// A line read from the front: words with one space between them, as the writers put them.
class LineReader {
public:
    // Holds only a view, so the line's text must outlive the reader.
    explicit LineReader(std::string_view line)
        : m_rest(line)
    {
    }

    bool atEnd() const { return m_rest.empty(); }

    // Leaves the line untouched when the prefix does not match, so callers can try one prefix
    // after another.
    bool take(std::string_view prefix)
    {
        if (!m_rest.starts_with(prefix))
            return false;
        m_rest.remove_prefix(prefix.size());
        return true;
    }

    // Up to the next space or the end.
    std::string_view word()
    {
        // With no space left, find gives npos and substr takes the whole rest. The space itself
        // stays for space() to check, and the word can be empty.
        const std::string_view w = m_rest.substr(0, m_rest.find(' '));
        m_rest.remove_prefix(w.size());
        return w;
    }

    // Strict on purpose of the format: a missing, doubled or trailing space is an error, so a line
    // that reads has exactly the spacing the writers give it.
    void space()
    {
        if (m_rest.empty())
            fail("the line ends where more is expected");
        if (!take(" "))
            fail("expected a space, got " + quoteText(m_rest));
        if (m_rest.empty())
            fail("a space at the end of the line");
        if (m_rest.front() == ' ')
            fail("expected one space between words");
    }

    void end() const
    {
        if (!m_rest.empty())
            fail("expected the end of the line, got " + quoteText(m_rest));
    }

    template <class Number>
    Number number(const char* what)
    {
        const std::string_view text = word();
        const std::optional<Number> n = wholeNumber<Number>(text);
        if (!n)
            fail(std::string("expected ") + what + ", got " + quoteText(text));
        return *n;
    }

    TracedValue value()
    {
        if (take("I2:"))
            return number<std::int16_t>("an I2 value (-32768..32767)");
        if (take("I4:"))
            return number<std::int32_t>("an I4 value");
        // Must be tried before S:, which is a prefix of it too.
        if (take("S:<"))
            return summary();
        // Passing m_rest by reference moves the reader past the closing quote.
        if (take("S:"))
            return readQuotedText(m_rest);
        fail("expected a value (I2:, I4: or S:), got " + quoteText(word()));
    }

    // What follows S:<, up to its closing >: N bytes, or N bytes sha256:HEX.
    TextSummary summary()
    {
        static constexpr std::string_view kForm = "a text by its size reads S:<N bytes> or S:<N bytes sha256:HEX>";
        TextSummary read;
        // Only digits are cut out, so a sign before the size leaves this empty.
        const std::string_view digits = m_rest.substr(0, m_rest.find_first_not_of("0123456789"));
        const std::optional<std::size_t> bytes = wholeNumber<std::size_t>(digits);
        if (!bytes)
            fail(std::string(kForm) + ", got no size in bytes");
        read.bytes = *bytes;
        m_rest.remove_prefix(digits.size());
        if (!take(" bytes"))
            fail(std::string(kForm) + ", got " + quoteText(m_rest.substr(0, m_rest.find('>'))) + " after the size");
        if (take(" sha256:")) {
            static constexpr std::size_t kDigits = 64;
            // Upper-case digits end the run, so a hash containing one fails the length check, as
            // does one that is too short or too long.
            const std::string_view hex = m_rest.substr(0, m_rest.find_first_not_of("0123456789abcdef"));
            if (hex.size() != kDigits)
                fail("a text's SHA-256 is 64 lower-case hex digits, got " + quoteText(m_rest.substr(0, m_rest.find('>'))));
            read.sha256 = hex;
            m_rest.remove_prefix(hex.size());
        }
        if (m_rest.empty())
            fail(std::string(kForm) + ": the line ends before its >");
        if (!take(">"))
            fail(std::string(kForm) + ", got " + quoteText(m_rest) + " where > should close it");
        return read;
    }

    std::string quoted() { return readQuotedText(m_rest); }

private:
    std::string_view m_rest;
};

CrossingLine readCrossing(LineReader& in, InvokeKind kind)
{
    CrossingLine line{in.number<int>("an id"), kind, {}, std::nullopt};
    while (!in.atEnd()) {
        in.space();
        // No value starts with an arrow, so this test can come first. The answer is the last thing
        // on a line, and anything after it is refused.
        if (in.take("-> ")) {
            line.result = in.value();
            in.end();
            break;
        }
        line.args.push_back(in.value());
    }
    return line;
}

} // namespace

TraceLine readTraceLine(std::string_view text)
{
    LineReader in(text);
    // The first word picks the kind of line; each branch then takes the space and the fields that
    // belong to it.
    const std::string_view kind = in.word();
    TraceLine line;
    if (kind == "call" || kind == "get" || kind == "put") {
        in.space();
        line = readCrossing(in, kind == "call" ? InvokeKind::Call : kind == "get" ? InvokeKind::Get : InvokeKind::Put);
    } else if (kind == "error") {
        in.space();
        const int id = in.number<int>("an id");
        in.space();
        line = RefusalLine{id, in.quoted()};
    } else if (kind == "event") {
        in.space();
        line = EventLine{in.number<int>("an event index")};
    } else if (kind == "pause") {
        in.space();
        line = PauseLine{in.number<int>("milliseconds")};
    } else if (kind == "end") {
        line = EndLine{};
    } else {
        fail("unknown line " + quoteText(kind) + " (call, get, put, error, event, pause or end)");
    }
    // Checked for every kind, so that even a lone space after the word end is an error.
    in.end();
    return line;
}

// Reads one quoted text from the front of text and moves text past its closing quote. The work is
// done on a copy of the view, so if it throws, the caller's view has not moved.
std::string readQuotedText(std::string_view& text)
{
    if (!text.starts_with('"'))
        fail("expected a quoted text");
    std::string_view rest = text.substr(1);
    std::string out;
    while (true) {
        if (rest.empty())
            fail("unterminated quoted value");
        const char c = rest.front();
        rest.remove_prefix(1);
        if (c == '"')
            break;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (rest.empty())
            fail("unterminated quoted value");
        const char e = rest.front();
        rest.remove_prefix(1);
        if (e == '"' || e == '\\') {
            out += e;
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 'x') {
            if (rest.size() < 2)
                fail("\\x needs two hex digits");
            unsigned byte = 0;
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + 2, byte, 16);
            // from_chars stops quietly at the first character that is no hex digit, so 4g would
            // pass as 4 without the check on end.
            if (ec != std::errc() || end != rest.data() + 2)
                fail("\\x needs two hex digits");
            out += static_cast<char>(byte);
            rest.remove_prefix(2);
        } else if (e == 'u') {
            unsigned unit = 0;
            // The min keeps the read inside the text when fewer than four characters are left; the
            // check on end then refuses the short number.
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + std::min<std::size_t>(rest.size(), 4), unit, 16);
            if (ec != std::errc() || end != rest.data() + 4)
                fail("\\u needs four hex digits");
            // Within this range the top four bits are always D and the next bit is set, which is
            // what makes the fixed lead byte 0xED right.
            if (unit < 0xD800 || unit > 0xDFFF)
                fail("\\u stands only for a lone surrogate (D800 to DFFF); other characters stand as they are");
            // WTF-8's three bytes, as quoteText found them.
            out += static_cast<char>(0xED);
            // For D83D the middle six bits are 0x20 and the last six 0x3D, giving ED A0 BD, which
            // surrogateAt turns back into D83D.
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
            rest.remove_prefix(4);
        } else {
            fail(unknownEscape(e));
        }
    }
    text = rest;
    return out;
}

} // namespace pad
