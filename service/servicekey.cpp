#include "service/servicekey.h"

#include "files/fileerror.h"
#include "files/filereplacement.h"
#include "service/servicefolders.h"

#include <QFile>
#include <QRandomGenerator>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace padservice {

std::string makeServiceKey()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    std::string key;
    for (const quint32 word : words) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", unsigned(word));
        key += hex;
    }
    return key;
}

bool sameKey(std::string_view shown, std::string_view key)
{
    if (shown.size() != key.size())
        return false;
    unsigned char differ = 0;
    for (std::size_t at = 0; at < key.size(); ++at)
        differ |= static_cast<unsigned char>(shown[at] ^ key[at]);
    return differ == 0;
}

namespace {

void writePrivate(const std::filesystem::path& file, std::string_view bytes)
{
    try {
        files::replaceFile(file, bytes);
    } catch (const files::FileError& error) {
        throw std::runtime_error(error.what());
    }
    makePrivateFile(file);
}

} // namespace

StartFiles writeStartFiles(const std::filesystem::path& folder, std::string_view key, std::uint16_t port)
{
    makePrivateFolder(folder);
    const StartFiles files{folder / "key", folder / "open.html"};
    writePrivate(files.keyFile, std::string(key) + "\n");
    // The key goes in the fragment, which the browser keeps to itself: no request line or log
    // ever holds it.
    const std::string console = "http://127.0.0.1:" + std::to_string(port) + "/#key=" + std::string(key);
    writePrivate(files.startPage,
                 "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                 "<meta http-equiv=\"refresh\" content=\"0; url="
                     + console
                     + "\">\n<title>Pad service</title>\n</head>\n<body>\n"
                       "<p><a href=\""
                     + console + "\">Open the pad service's console</a></p>\n</body>\n</html>\n");
    return files;
}

void removeStartFiles(const StartFiles& files, std::string_view key)
{
    QFile keyFile(QString::fromStdWString(files.keyFile.wstring()));
    if (!keyFile.open(QIODevice::ReadOnly) || keyFile.read(qint64(key.size()) + 2) != QByteArray(key.data(), qsizetype(key.size())) + "\n")
        return;
    keyFile.close();
    std::error_code ignored;
    std::filesystem::remove(files.keyFile, ignored);
    std::filesystem::remove(files.startPage, ignored);
}

} // namespace padservice
