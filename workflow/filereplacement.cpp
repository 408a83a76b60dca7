#include "workflow/filereplacement.h"

#include <QRandomGenerator>

#include <cstdint>
#include <cstdio>

namespace workflow {

std::filesystem::path temporarySibling(const std::filesystem::path& file)
{
    const std::uint64_t salt = QRandomGenerator::global()->generate64();
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(salt));
    return file.parent_path() / ("." + file.filename().string() + "." + suffix + ".tmp");
}

} // namespace workflow
