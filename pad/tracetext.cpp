#include "pad/tracetext.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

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
    if (lead != 0xED || second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80)
        return 0;
    return 0xD000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
}

} // namespace

std::string quoteText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    static constexpr char kUpperHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // Written as the UTF-16 unit it stands for, so that a trace shows it and stays UTF-8.
        if (const unsigned surrogate = surrogateAt(text.substr(i))) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kUpperHex[(surrogate >> shift) & 0xF];
            i += 2;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string formatValue(const Value& value, std::size_t longestText)
{
    if (const auto* i2 = std::get_if<std::int16_t>(&value))
        return "I2:" + std::to_string(*i2);
    if (const auto* i4 = std::get_if<std::int32_t>(&value))
        return "I4:" + std::to_string(*i4);
    const std::string& text = std::get<std::string>(value);
    if (text.size() > longestText)
        return "S:<" + std::to_string(text.size()) + " bytes>";
    return "S:" + quoteText(text);
}

std::string formatCrossing(int id, InvokeKind kind, const Args& args, const Result& result, std::size_t longestText)
{
    std::string line = kind == InvokeKind::Call ? "call " : kind == InvokeKind::Get ? "get " : "put ";
    line += std::to_string(id);
    for (const Value& arg : args) {
        line += ' ';
        line += formatValue(arg, longestText);
    }
    if (result) {
        line += " -> ";
        line += formatValue(*result, longestText);
    }
    return line;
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

std::string formatTraceLine(const TraceLine& line, std::size_t longestText)
{
    struct Writer {
        std::size_t longestText;
        std::string operator()(const CrossingLine& l) const { return formatCrossing(l.id, l.kind, l.args, l.result, longestText); }
        std::string operator()(const RefusalLine& l) const { return formatRefusal(l.id, l.why); }
        std::string operator()(const EventLine& l) const { return formatEvent(l.index); }
        std::string operator()(const PauseLine& l) const { return formatPause(l.milliseconds); }
        std::string operator()(const EndLine&) const { return formatEnd(); }
    };
    return std::visit(Writer{longestText}, line);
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
    const std::string shown = quoteText(std::string_view(&e, 1));
    if (shown.size() == 3)
        return std::string("unknown escape \\") + e;
    return "unknown escape: \\ before the byte " + shown.substr(1, shown.size() - 2);
}

// A line read from the front: words with one space between them, as the writers put them.
class LineReader {
public:
    explicit LineReader(std::string_view line)
        : m_rest(line)
    {
    }

    bool atEnd() const { return m_rest.empty(); }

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
        const std::string_view w = m_rest.substr(0, m_rest.find(' '));
        m_rest.remove_prefix(w.size());
        return w;
    }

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
        Number n{};
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            fail(std::string("expected ") + what + ", got " + quoteText(text));
        return n;
    }

    Value value()
    {
        if (take("I2:"))
            return number<std::int16_t>("an I2 value (-32768..32767)");
        if (take("I4:"))
            return number<std::int32_t>("an I4 value");
        if (take("S:")) {
            if (m_rest.starts_with('<'))
                fail("a text written by its size alone (S:<N bytes>) cannot be read back");
            return readQuotedText(m_rest);
        }
        fail("expected a value (I2:, I4: or S:), got " + quoteText(word()));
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
    in.end();
    return line;
}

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
            if (ec != std::errc() || end != rest.data() + 2)
                fail("\\x needs two hex digits");
            out += static_cast<char>(byte);
            rest.remove_prefix(2);
        } else if (e == 'u') {
            unsigned unit = 0;
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + std::min<std::size_t>(rest.size(), 4), unit, 16);
            if (ec != std::errc() || end != rest.data() + 4)
                fail("\\u needs four hex digits");
            if (unit < 0xD800 || unit > 0xDFFF)
                fail("\\u stands only for a lone surrogate (D800 to DFFF); other characters stand as they are");
            // WTF-8's three bytes, as quoteText found them.
            out += static_cast<char>(0xED);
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
