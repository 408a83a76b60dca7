/*
 * Builds random hidden names for temporary files and recognises such names later; both directions
 * share the digit count and the ending, so the format must change in both together.
 */
#include "workflow/filereplacement.h"

#include <QRandomGenerator>

#include <cstdint>
#include <cstdio>

namespace workflow {

namespace {

constexpr std::size_t kSuffixDigits = 16;
constexpr std::string_view kTemporaryEnd = ".tmp";

// Capitals are refused because %016llx writes lower-case digits only.
bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::filesystem::path temporarySibling(const std::filesystem::path& file)
{
    const std::uint64_t salt = QRandomGenerator::global()->generate64();
    char suffix[kSuffixDigits + 1];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(salt));
    return file.parent_path() / ("." + file.filename().string() + "." + suffix + std::string(kTemporaryEnd));
}

// The exact length is checked first, which keeps the later indexing within entry: for Name.BMP it
// is 1 + 8 + 1 + 16 + 4 = 30.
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

} // namespace workflow
