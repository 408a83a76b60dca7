#pragma once

// SHA-256 for the log's digests: the processor's SHA instructions where it has them (verify
// hashes every record's ink, some 2 GB for 100,000 records), Qt's otherwise. The same digests
// either way.

#include <QCryptographicHash>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pickuplog {

class Sha256 {
public:
    Sha256();
    void add(const char* data, std::size_t size);
    // Lowercase hex; the hash is spent after it.
    std::string hex();

    static bool hasShaInstructions();

private:
    bool m_fast;
    QCryptographicHash m_qt{QCryptographicHash::Sha256};
    std::array<std::uint32_t, 8> m_state{};
    std::array<unsigned char, 64> m_block{};
    std::size_t m_filled = 0;
    std::uint64_t m_length = 0;
};

} // namespace pickuplog
