#include "service/origins.h"

#include "pad/tracetext.h"
#include "pad/wholenumber.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>

namespace padservice {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool hostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

std::optional<std::string> refuse(std::string* why, const char* words)
{
    if (why)
        *why = words;
    return std::nullopt;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> browserOrigin(std::string_view text, std::string* why)
{
    const std::string origin = lower(text);
    const std::size_t schemeEnd = origin.find("://");
    if (schemeEnd == std::string::npos)
        return refuse(why, "is no origin: it is scheme://host[:port]");
    const std::string scheme = origin.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        return refuse(why, "is no web origin: its scheme is http or https");
    std::string_view rest = std::string_view(origin).substr(schemeEnd + 3);
    std::string_view host;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || close == 1
            || !std::all_of(rest.begin() + 1, rest.begin() + std::ptrdiff_t(close),
                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }))
            return refuse(why, "has no IPv6 address between its brackets");
        host = rest.substr(0, close + 1);
    } else {
        host = rest.substr(0, std::min(rest.find_first_of(":/?#"), rest.size()));
        if (host.empty() || !std::all_of(host.begin(), host.end(), hostChar))
            return refuse(why, "has no host name (letters, digits, dots and hyphens) after its scheme");
    }
    rest.remove_prefix(host.size());
    std::string port;
    if (!rest.empty()) {
        if (rest.front() != ':')
            return refuse(why, "has more than scheme://host[:port] (no path, not even a slash)");
        const std::optional<std::uint16_t> number = pad::wholeNumber<std::uint16_t>(rest.substr(1));
        if (!number || *number == 0 || rest.substr(1).front() == '0')
            return refuse(why, "has no port from 1 to 65535 after its colon");
        if (!((scheme == "http" && *number == 80) || (scheme == "https" && *number == 443)))
            port = ":" + std::to_string(*number);
    }
    return scheme + "://" + std::string(host) + port;
}

std::vector<std::string> ownOrigins(std::uint16_t port)
{
    const std::string suffix = ":" + std::to_string(port);
    return {"http://127.0.0.1" + suffix, "http://[::1]" + suffix, "http://localhost" + suffix};
}

std::vector<std::string> readSettings(const std::filesystem::path& file)
{
    const std::string shown = pad::quoteText(QString::fromStdWString(file.wstring()).toStdString());
    QFile in(QString::fromStdWString(file.wstring()));
    if (!in.exists())
        return {};
    if (!in.open(QIODevice::ReadOnly))
        throw SettingsError("cannot read the settings file " + shown + ": " + in.errorString().toStdString());
    // A settings file is a few lines; a megabyte is no settings file.
    constexpr qint64 kMostBytes = 1 << 20;
    const QByteArray bytes = in.read(kMostBytes + 1);
    if (bytes.size() > kMostBytes)
        throw SettingsError("the settings file " + shown + " is over 1 MiB: it is no settings file");
    std::vector<std::string> origins;
    int number = 0;
    for (const QByteArray& raw : bytes.split('\n')) {
        ++number;
        std::string_view line = trimmed(std::string_view(raw.constData(), std::size_t(raw.size())));
        if (line.empty() || line.front() == '#')
            continue;
        const auto bad = [&](const std::string& why) {
            return SettingsError(shown + ", line " + std::to_string(number) + ": " + why);
        };
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "allow-origin")
            throw bad("a setting reads allow-origin = ORIGIN, not " + pad::quoteText(line));
        const std::string_view value = trimmed(line.substr(equals + 1));
        std::string why;
        const std::optional<std::string> origin = browserOrigin(value, &why);
        if (!origin)
            throw bad(pad::quoteText(value) + " " + why);
        origins.push_back(*origin);
    }
    return origins;
}

} // namespace padservice
