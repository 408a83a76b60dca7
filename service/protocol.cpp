#include "service/protocol.h"

#include "pad/padcontract.h"
#include "pad/padscreenlayout.h"
#include "pad/tracetext.h"
#include "pad/wholenumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace padservice {

namespace {

// --- A strict JSON reader ------------------------------------------------------------------
// RFC 8259 and nothing more: no comments, no trailing commas, no bare words, a field at most
// once. Numbers are kept as their text, so a whole number is read exactly (never through a
// double) and 1.0 or 1e3 is not taken for one. A \u escape of a lone surrogate is kept as its
// three WTF-8 bytes, as the pad's texts carry one from a control, so a text the page read back
// and sends again is the same text.

struct Field;

struct Json {
    enum class Kind { Null, False, True, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string_view number;   // its text, into the message
    std::string text;          // a string's bytes, unescaped
    std::vector<Json> items;
    std::vector<Field> fields;
};

struct Field {
    std::string first;   // the name
    Json second;
};

// Deeper than the grammar ever goes (an object, its args, an argument), with room for a page's
// mistake to be read and named rather than refused as too deep.
constexpr int kDeepest = 8;
// Far more values than a request has (some twenty at most), and few enough that a message of
// megabytes of tiny values is not read into a hundred times its size.
constexpr int kMostValues = 256;

class ReadError {
public:
    explicit ReadError(std::string why)
        : why(std::move(why))
    {
    }
    std::string why;
};

// A text of the page's, short and safe to show: quoted as the trace quotes, at most some 40
// bytes of it, so the words fit a WebSocket close's reason (123 bytes) with room to spare.
std::string shown(std::string_view text)
{
    constexpr std::size_t kLongest = 40;
    std::string quoted = pad::quoteText(text);
    if (quoted.size() <= kLongest + 2)
        return quoted;
    std::size_t cut = std::min(text.size(), kLongest);
    for (;;) {
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;   // never half a character
        quoted = pad::quoteText(text.substr(0, cut));
        if (quoted.size() <= kLongest + 2 || cut == 0)
            return quoted + "...";
        --cut;
    }
}

// A number's text as the page wrote it, cut as shown() cuts.
std::string shownNumber(std::string_view number)
{
    constexpr std::size_t kLongest = 24;
    return number.size() <= kLongest ? std::string(number) : std::string(number.substr(0, kLongest)) + "...";
}

void appendUtf8(std::string& out, unsigned codePoint)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at the start of text (its lead byte >= 0x80),
// or 0: no overlong form, no surrogate, nothing past U+10FFFF.
std::size_t utf8Sequence(std::string_view text)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = at(0);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

class JsonReader {
public:
    explicit JsonReader(std::string_view text)
        : m_text(text)
    {
    }

    Json document()
    {
        skipBlanks();
        Json value = read(0);
        skipBlanks();
        if (m_at != m_text.size())
            fail("more after the message's end");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw ReadError("not JSON: " + what + " at byte " + std::to_string(m_at));
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return m_text[m_at]; }

    void skipBlanks()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    void expect(char c)
    {
        if (atEnd() || peek() != c)
            fail(std::string("expected '") + c + "'");
        ++m_at;
    }

    Json read(int depth)
    {
        if (depth >= kDeepest)
            fail("nested too deeply");
        if (++m_values > kMostValues)
            fail("more than " + std::to_string(kMostValues) + " values in one message");
        if (atEnd())
            fail("a value missing");
        Json value;
        switch (peek()) {
        case '{':
            readObject(value, depth);
            break;
        case '[':
            readArray(value, depth);
            break;
        case '"':
            value.kind = Json::Kind::String;
            value.text = readString();
            break;
        case 't':
            readWord("true");
            value.kind = Json::Kind::True;
            break;
        case 'f':
            readWord("false");
            value.kind = Json::Kind::False;
            break;
        case 'n':
            readWord("null");
            value.kind = Json::Kind::Null;
            break;
        default:
            if (peek() != '-' && (peek() < '0' || peek() > '9'))
                fail("an unknown value");
            value.kind = Json::Kind::Number;
            value.number = readNumber();
            break;
        }
        return value;
    }

    void readWord(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            fail("an unknown word");
        m_at += word.size();
    }

    void readObject(Json& value, int depth)
    {
        value.kind = Json::Kind::Object;
        ++m_at;
        skipBlanks();
        if (!atEnd() && peek() == '}') {
            ++m_at;
            return;
        }
        for (;;) {
            skipBlanks();
            if (atEnd() || peek() != '"')
                fail("expected a field's name");
            std::string name = readString();
            for (const Field& field : value.fields) {
                if (field.first == name)
                    throw ReadError("the field " + shown(name) + " is given twice");
            }
            skipBlanks();
            expect(':');
            skipBlanks();
            Json item = read(depth + 1);
            value.fields.push_back(Field{std::move(name), std::move(item)});
            skipBlanks();
            if (!atEnd() && peek() == ',') {
                ++m_at;
                continue;
            }
            expect('}');
            return;
        }
    }

    void readArray(Json& value, int depth)
    {
        value.kind = Json::Kind::Array;
        ++m_at;
        skipBlanks();
        if (!atEnd() && peek() == ']') {
            ++m_at;
            return;
        }
        for (;;) {
            skipBlanks();
            value.items.push_back(read(depth + 1));
            skipBlanks();
            if (!atEnd() && peek() == ',') {
                ++m_at;
                continue;
            }
            expect(']');
            return;
        }
    }

    std::string_view readNumber()
    {
        const std::size_t start = m_at;
        const auto digitAt = [&] { return !atEnd() && peek() >= '0' && peek() <= '9'; };
        const auto digits = [&] {
            if (!digitAt())
                fail("a number's digits missing");
            while (digitAt())
                ++m_at;
        };
        if (!atEnd() && peek() == '-')
            ++m_at;
        if (!atEnd() && peek() == '0')
            ++m_at;   // no leading zeros: 0 stands alone
        else
            digits();
        if (!atEnd() && peek() == '.') {
            ++m_at;
            digits();
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            ++m_at;
            if (!atEnd() && (peek() == '+' || peek() == '-'))
                ++m_at;
            digits();
        }
        return m_text.substr(start, m_at - start);
    }

    unsigned hex4()
    {
        if (m_text.size() - m_at < 4)
            fail("a \\u escape cut short");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                fail("a \\u escape with a character that is no hex digit");
        }
        return value;
    }

    std::string readString()
    {
        ++m_at;   // the opening quote
        std::string out;
        for (;;) {
            // A run of bytes that stand for themselves goes in at once: an ink text is megabytes.
            const std::size_t run = m_at;
            while (!atEnd()) {
                const auto c = static_cast<unsigned char>(peek());
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_at;
            }
            out.append(m_text.substr(run, m_at - run));
            if (atEnd())
                fail("a text without its closing quote");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++m_at;
                return out;
            }
            if (c < 0x20)
                fail("a control character in a text (it must be escaped)");
            if (c >= 0x80) {
                const std::size_t length = utf8Sequence(m_text.substr(m_at));
                if (length == 0)
                    fail("a text that is not UTF-8");
                out.append(m_text.substr(m_at, length));
                m_at += length;
                continue;
            }
            ++m_at;   // the backslash
            if (atEnd())
                fail("an escape cut short");
            const char e = m_text[m_at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned unit = hex4();
                if (unit >= 0xD800 && unit <= 0xDBFF && m_text.substr(m_at, 2) == "\\u") {
                    const std::size_t back = m_at;
                    m_at += 2;
                    const unsigned low = hex4();
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    else
                        m_at = back;   // a lone lead surrogate; the next escape stands alone
                }
                appendUtf8(out, unit);   // a lone surrogate as its WTF-8 bytes
                break;
            }
            default:
                --m_at;
                fail("an unknown escape");
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_values = 0;
};

// --- The grammar over it -------------------------------------------------------------------

const char* kindName(Json::Kind kind)
{
    switch (kind) {
    case Json::Kind::Null: return "null";
    case Json::Kind::False:
    case Json::Kind::True: return "true or false";
    case Json::Kind::Number: return "a number";
    case Json::Kind::String: return "a text";
    case Json::Kind::Array: return "an array";
    case Json::Kind::Object: return "an object";
    }
    return "a value";
}

template <class Number>
Number wholeIn(const Json& value, std::string_view what, Number lowest, Number highest)
{
    const std::string range = std::to_string(lowest) + " .. " + std::to_string(highest);
    if (value.kind != Json::Kind::Number)
        throw ReadError(std::string(what) + " must be a whole number (" + range + "), not " + kindName(value.kind));
    const auto n = pad::wholeNumber<std::int64_t>(value.number);
    if (!n) {
        if (value.number.find_first_of(".eE") != std::string_view::npos)
            throw ReadError(std::string(what) + " must be a whole number (" + range + "), not " + shownNumber(value.number));
        throw ReadError(std::string(what) + " is out of range (" + range + ")");
    }
    if (*n < std::int64_t(lowest) || *n > std::int64_t(highest))
        throw ReadError(std::string(what) + " is out of range (" + range + ")");
    return Number(*n);
}

const Json* fieldOf(const Json& object, std::string_view name)
{
    for (const Field& field : object.fields) {
        if (field.first == name)
            return &field.second;
    }
    return nullptr;
}

// Every field of the object is one of these.
void onlyFields(const Json& object, std::initializer_list<std::string_view> known, std::string_view what)
{
    for (const Field& field : object.fields) {
        if (std::find(known.begin(), known.end(), field.first) == known.end())
            throw ReadError("unknown field " + shown(field.first) + " in " + std::string(what));
    }
}

constexpr const char* kArgumentForm = R"(an argument is one of {"I2":n}, {"I4":n} or {"S":"text"})";

pad::Value readArgument(Json& value, std::size_t index)
{
    const std::string what = "argument " + std::to_string(index + 1);
    if (value.kind != Json::Kind::Object || value.fields.size() != 1)
        throw ReadError(what + ": " + kArgumentForm);
    auto& [type, inner] = value.fields.front();
    if (type == "I2") {
        return wholeIn<std::int16_t>(inner, what + "'s I2", std::numeric_limits<std::int16_t>::min(),
                                     std::numeric_limits<std::int16_t>::max());
    }
    if (type == "I4") {
        return wholeIn<std::int32_t>(inner, what + "'s I4", std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    }
    if (type == "S") {
        if (inner.kind != Json::Kind::String)
            throw ReadError(what + "'s S must be a text, not " + kindName(inner.kind));
        return std::move(inner.text);
    }
    throw ReadError(what + ": " + kArgumentForm + ", not " + shown(type));
}

Crossing readCrossing(std::uint32_t req, Json& message)
{
    onlyFields(message, {"req", "kind", "id", "args"}, "a crossing");
    const Json& kindField = *fieldOf(message, "kind");
    if (kindField.kind != Json::Kind::String)
        throw ReadError(std::string("kind must be \"call\", \"get\" or \"put\", not ") + kindName(kindField.kind));
    Crossing crossing{req, pad::InvokeKind::Call, 0, {}};
    if (kindField.text == "call")
        crossing.kind = pad::InvokeKind::Call;
    else if (kindField.text == "get")
        crossing.kind = pad::InvokeKind::Get;
    else if (kindField.text == "put")
        crossing.kind = pad::InvokeKind::Put;
    else
        throw ReadError("kind must be \"call\", \"get\" or \"put\", not " + shown(kindField.text));
    const Json* id = fieldOf(message, "id");
    if (!id)
        throw ReadError("a crossing needs its id");
    crossing.id = wholeIn<int>(*id, "id", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    for (Field& field : message.fields) {
        if (field.first != "args")
            continue;
        Json& args = field.second;
        if (args.kind != Json::Kind::Array)
            throw ReadError(std::string("args must be an array, not ") + kindName(args.kind));
        if (args.items.size() > pad::ArgTypes::kMostArguments)
            throw ReadError("args holds " + std::to_string(args.items.size()) + " values; at most " +
                            std::to_string(pad::ArgTypes::kMostArguments));
        crossing.args.reserve(args.items.size());
        for (std::size_t i = 0; i < args.items.size(); ++i)
            crossing.args.push_back(readArgument(args.items[i], i));
    }
    return crossing;
}

Request readRequest(Json& message, std::optional<std::uint32_t>& req)
{
    if (message.kind != Json::Kind::Object)
        throw ReadError(std::string("a message is one JSON object, not ") + kindName(message.kind));
    if (const Json* hello = fieldOf(message, "hello")) {
        onlyFields(message, {"hello", "events"}, "the hello");
        Hello read{wholeIn<std::int64_t>(*hello, "hello", std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max())};
        if (const Json* events = fieldOf(message, "events")) {
            if (events->kind != Json::Kind::String || events->text != "in-turn")
                throw ReadError(std::string("events must be \"in-turn\", not ") +
                                (events->kind == Json::Kind::String ? shown(events->text) : kindName(events->kind)));
            read.eventsInTurn = true;
        }
        return read;
    }
    const Json* reqField = fieldOf(message, "req");
    if (!reqField)
        throw ReadError("a request needs its number, req");
    req = wholeIn<std::uint32_t>(*reqField, "req", 0, std::numeric_limits<std::uint32_t>::max());
    if (fieldOf(message, "kind"))
        return readCrossing(*req, message);
    if (const Json* handle = fieldOf(message, "free")) {
        onlyFields(message, {"req", "free"}, "a free");
        return FreePicture{*req, wholeIn<std::int64_t>(*handle, "free", std::numeric_limits<std::int64_t>::min(),
                                                       std::numeric_limits<std::int64_t>::max())};
    }
    if (const Json* ms = fieldOf(message, "pause")) {
        onlyFields(message, {"req", "pause"}, "a pause");
        return PauseNote{*req, wholeIn<std::int32_t>(*ms, "pause", 0, std::numeric_limits<std::int32_t>::max())};
    }
    if (const Json* end = fieldOf(message, "end")) {
        onlyFields(message, {"req", "end"}, "an end");
        if (end->kind != Json::Kind::True)
            throw ReadError(std::string("end must be true, not ") +
                            (end->kind == Json::Kind::False ? "false" : kindName(end->kind)));
        return EndNote{*req};
    }
    if (const Json* display = fieldOf(message, "display")) {
        onlyFields(message, {"req", "display"}, "a display request");
        if (display->kind != Json::Kind::String || display->text != "watch")
            throw ReadError(std::string("display must be \"watch\", not ") +
                            (display->kind == Json::Kind::String ? shown(display->text) : kindName(display->kind)));
        return DisplayWatch{*req};
    }
    if (const Json* handled = fieldOf(message, "handled")) {
        onlyFields(message, {"req", "handled"}, "an event's end");
        if (handled->kind != Json::Kind::True)
            throw ReadError(std::string("handled must be true, not ") +
                            (handled->kind == Json::Kind::False ? "false" : kindName(handled->kind)));
        return EventHandled{*req};
    }
    onlyFields(message, {"req"}, "a request");
    throw ReadError("a request needs kind, free, pause, end, display or handled");
}

std::uint32_t littleEndian32(std::string_view bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[std::size_t(i)]);
    return value;
}

// --- The writers ---------------------------------------------------------------------------

// A text as a JSON string. The pad's texts are UTF-8, a control's with lone surrogates in
// WTF-8: those go out as \u escapes, which a page's JavaScript reads back as the same unit;
// any other byte that is no UTF-8 goes out as U+FFFD.
void appendQuoted(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t run = i;
        while (i < text.size()) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++i;
        }
        out.append(text.substr(run, i - run));
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            }
            ++i;
        } else if (const std::size_t length = utf8Sequence(text.substr(i))) {
            out.append(text.substr(i, length));
            i += length;
        } else if (c == 0xED && text.size() - i >= 3 && static_cast<unsigned char>(text[i + 1]) >= 0xA0 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0xBF && (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80) {
            const unsigned unit = 0xD000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                                  (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(unit >> shift) & 0xF];
            i += 3;
        } else {
            out += "\\ufffd";
            ++i;
        }
    }
    out += '"';
}

std::string quoted(std::string_view text)
{
    std::string out;
    appendQuoted(out, text);
    return out;
}

const char* typeName(pad::ArgType type)
{
    switch (pad::travelsAs(type)) {
    case pad::ArgType::I2: return "\"I2\"";
    case pad::ArgType::I4: return "\"I4\"";
    default: return "\"S\"";
    }
}

void appendValue(std::string& out, const pad::Value& value)
{
    if (const auto* i2 = std::get_if<std::int16_t>(&value)) {
        out += "{\"I2\":" + std::to_string(*i2) + "}";
    } else if (const auto* i4 = std::get_if<std::int32_t>(&value)) {
        out += "{\"I4\":" + std::to_string(*i4) + "}";
    } else {
        out += "{\"S\":";
        appendQuoted(out, std::get<std::string>(value));
        out += '}';
    }
}

std::string contractText()
{
    std::string out = "[";
    bool first = true;
    for (const pad::ContractRow& row : pad::kPadContract) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"name\":" + quoted(row.name) + ",\"id\":" + std::to_string(row.id) + ",\"kinds\":[";
        const char* separator = "";
        for (const auto& [bit, word] : {std::pair{pad::kCalled, "\"call\""}, std::pair{pad::kRead, "\"get\""},
                                        std::pair{pad::kWritten, "\"put\""}}) {
            if (row.kinds & bit) {
                out += separator;
                out += word;
                separator = ",";
            }
        }
        out += "],\"args\":[";
        separator = "";
        std::optional<std::size_t> picture;
        for (std::size_t i = 0; i < row.arguments.size(); ++i) {
            out += separator;
            out += typeName(row.arguments[i]);
            separator = ",";
            if (row.arguments[i] == pad::ArgType::BitmapHandle)
                picture = i;
        }
        out += ']';
        if (row.answer) {
            out += ",\"answer\":";
            out += typeName(*row.answer);
        }
        if (picture)
            out += ",\"picture\":" + std::to_string(*picture);
        out += '}';
    }
    out += ']';
    return out;
}

std::string reqField(std::uint32_t req)
{
    return "{\"req\":" + std::to_string(req);
}

void appendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kDigits[(group >> shift) & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 0)
        return;
    const std::uint32_t group = (at(i) << 16) | (left == 2 ? at(i + 1) << 8 : 0);
    out += kDigits[(group >> 18) & 0x3F];
    out += kDigits[(group >> 12) & 0x3F];
    out += left == 2 ? kDigits[(group >> 6) & 0x3F] : '=';
    out += '=';
}

std::string displayObject(const DisplayPixels& pixels)
{
    std::string out = "{\"width\":" + std::to_string(pixels.width) + ",\"height\":" + std::to_string(pixels.height) +
                      ",\"rows\":\"";
    appendBase64(out, pixels.rows);
    out += "\"}";
    return out;
}

} // namespace

std::string_view closingWord(CloseCode code)
{
    switch (code) {
    case CloseCode::Busy: return "busy";
    case CloseCode::Version: return "version";
    case CloseCode::Grammar: return "grammar";
    case CloseCode::TooBig: return "too-big";
    case CloseCode::Flood: return "flood";
    case CloseCode::Idle: return "idle";
    case CloseCode::Pictures: return "pictures";
    }
    return "closing";
}

std::variant<Request, GrammarError> readText(std::string_view message, const Limits& limits)
{
    if (message.size() > limits.textBytes) {
        return GrammarError{"a text message of " + std::to_string(message.size()) + " bytes; at most " +
                                std::to_string(limits.textBytes),
                            std::nullopt};
    }
    std::optional<std::uint32_t> req;
    try {
        Json document = JsonReader(message).document();
        return readRequest(document, req);
    } catch (const ReadError& error) {
        return GrammarError{error.why, req};
    }
}

std::variant<PictureUpload, GrammarError> readPicture(std::string_view message, const Limits& limits)
{
    constexpr std::size_t kHeader = 8;
    if (message.size() < kHeader) {
        return GrammarError{"a picture message of " + std::to_string(message.size()) +
                                " bytes: it starts with 4 bytes of req and 4 of the handle",
                            std::nullopt};
    }
    const std::uint32_t req = littleEndian32(message.substr(0, 4));
    const std::uint32_t handle = littleEndian32(message.substr(4, 4));
    const std::string_view file = message.substr(kHeader);
    if (file.size() > limits.pictureBytes) {
        return GrammarError{"a picture of " + std::to_string(file.size()) + " bytes; at most " +
                                std::to_string(limits.pictureBytes),
                            req};
    }
    return PictureUpload{req, handle, file};
}

std::string helloAnswer(const HelloFacts& facts, const Limits& limits)
{
    std::string out = "{\"hello\":" + std::to_string(kProtocolVersion) + ",\"service\":\"pickup-padservice\",\"version\":";
    appendQuoted(out, facts.serviceVersion);
    out += ",\"pad\":";
    appendQuoted(out, facts.padKind);
    if (!facts.progId.empty()) {
        out += ",\"progId\":";
        appendQuoted(out, facts.progId);
    }
    out += ",\"display\":[" + std::to_string(pad::PadScreenLayout::kDisplayWidth) + "," +
           std::to_string(pad::PadScreenLayout::kDisplayHeight) + "]";
    out += ",\"contract\":" + contractText();
    out += ",\"limits\":{\"textBytes\":" + std::to_string(limits.textBytes) +
           ",\"pictureBytes\":" + std::to_string(limits.pictureBytes) +
           ",\"pictureSide\":" + std::to_string(limits.pictureSide) +
           ",\"pictures\":" + std::to_string(limits.pictures) +
           ",\"messagesPerSecond\":" + std::to_string(limits.messagesPerSecond) +
           ",\"helloSeconds\":" + std::to_string(limits.helloSeconds) + "}}";
    return out;
}

std::string resultAnswer(std::uint32_t req, const pad::Result& result)
{
    std::string out = reqField(req);
    if (result) {
        out += ",\"result\":";
        appendValue(out, *result);
    }
    out += '}';
    return out;
}

std::string refusedAnswer(std::uint32_t req, std::string_view why)
{
    return reqField(req) + ",\"refused\":" + quoted(why) + "}";
}

std::string failedAnswer(std::uint32_t req, std::string_view why)
{
    return reqField(req) + ",\"failed\":" + quoted(why) + "}";
}

std::string errorAnswer(std::uint32_t req, std::string_view why)
{
    return reqField(req) + ",\"error\":" + quoted(why) + "}";
}

std::string pictureAnswer(std::uint32_t req, std::int32_t handle, int width, int height)
{
    return reqField(req) + ",\"handle\":" + std::to_string(handle) + ",\"width\":" + std::to_string(width) +
           ",\"height\":" + std::to_string(height) + "}";
}

std::string eventMessage(int index)
{
    return "{\"event\":" + std::to_string(index) + "}";
}

std::string displayAnswer(std::uint32_t req, const DisplayPixels& pixels)
{
    return reqField(req) + ",\"display\":" + displayObject(pixels) + "}";
}

std::string displayMessage(const DisplayPixels& pixels)
{
    return "{\"display\":" + displayObject(pixels) + "}";
}

std::string closingMessage(const Closing& closing)
{
    return "{\"closing\":\"" + std::string(closingWord(closing.code)) + "\",\"why\":" + quoted(closing.why) + "}";
}

} // namespace padservice
