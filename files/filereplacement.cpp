#include "files/filereplacement.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace files {

namespace {

constexpr std::size_t kSuffixDigits = 16;
constexpr std::string_view kTemporaryEnd = ".tmp";

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Seeded once from the system's entropy: the names need only be unlikely to clash with another
// writer's, not be secret.
std::uint64_t randomSalt()
{
    static std::mutex guard;
    static std::mt19937_64 generator = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
        return std::mt19937_64(seed);
    }();
    const std::lock_guard<std::mutex> lock(guard);
    return generator();
}

} // namespace

std::filesystem::path temporarySibling(const std::filesystem::path& file)
{
    char suffix[kSuffixDigits + 1];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(randomSalt()));
    // Put together in the system's own form: filename().string() throws on Windows for a name
    // outside the code page.
    std::filesystem::path name(".");
    name += file.filename().native();
    name += "." + std::string(suffix) + std::string(kTemporaryEnd);
    return file.parent_path() / name;
}

bool isTemporarySiblingOf(std::string_view entry, std::string_view name)
{
    // "." NAME "." 16 hex ".tmp"
    if (name.empty() || entry.size() != 1 + name.size() + 1 + kSuffixDigits + kTemporaryEnd.size())
        return false;
    if (entry[0] != '.' || entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.')
        return false;
    const std::string_view suffix = entry.substr(2 + name.size(), kSuffixDigits);
    for (const char c : suffix) {
        if (!isLowerHex(c))
            return false;
    }
    return entry.substr(entry.size() - kTemporaryEnd.size()) == kTemporaryEnd;
}

std::string replaceFileAndReadBack(const std::filesystem::path& file, std::string_view bytes, std::size_t readLimit)
{
    FileReplacement replacement(file);
    replacement.write(bytes);
    std::string content = replacement.readBack(readLimit);
    replacement.commit();
    return content;
}

void replaceFile(const std::filesystem::path& file, std::string_view bytes)
{
    FileReplacement replacement(file);
    replacement.write(bytes);
    replacement.commit();
}

} // namespace files
