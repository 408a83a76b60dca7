#include "pad/tracetext.h"

namespace pad {

std::string quoteText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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

} // namespace pad
