#include "pickuplog/sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define PICKUPLOG_SHA_NI 1
#endif

namespace pickuplog {

namespace {

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#ifdef PICKUPLOG_SHA_NI
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Blocks of 64 bytes into the state, with SHA-NI: the schedule four words at a time
// (W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16]), two rounds an instruction.
__attribute__((target("sha,sse4.1,ssse3"))) void compressShaNi(std::uint32_t* state, const unsigned char* data,
                                                                std::size_t blocks)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    state1 = _mm_shuffle_epi32(state1, 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);   // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);        // CDGH

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSaved = state0;
        const __m128i cdghSaved = state1;
        __m128i w[16];
        for (int j = 0; j < 4; ++j)
            w[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * j)), byteSwap);
        for (int j = 4; j < 16; ++j)
            w[j] = _mm_sha256msg2_epu32(
                _mm_add_epi32(_mm_sha256msg1_epu32(w[j - 4], w[j - 3]), _mm_alignr_epi8(w[j - 1], w[j - 2], 4)),
                w[j - 1]);
        for (int j = 0; j < 16; ++j) {
            __m128i message = _mm_add_epi32(w[j], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * j)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, message);
        }
        state0 = _mm_add_epi32(state0, abefSaved);
        state1 = _mm_add_epi32(state1, cdghSaved);
    }

    tmp = _mm_shuffle_epi32(state0, 0x1B);          // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);       // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);    // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);       // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}
#endif

} // namespace

bool Sha256::hasShaInstructions()
{
#ifdef PICKUPLOG_SHA_NI
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
            return false;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return false;
        return (b & (1u << 29)) != 0;   // SHA
    }();
    return has;
#else
    return false;
#endif
}

Sha256::Sha256() : m_fast(hasShaInstructions()), m_state(kInitial) {}

void Sha256::add(const char* data, std::size_t size)
{
#ifdef PICKUPLOG_SHA_NI
    if (m_fast) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        m_length += size;
        if (m_filled > 0) {
            const std::size_t take = std::min(size, m_block.size() - m_filled);
            std::memcpy(m_block.data() + m_filled, bytes, take);
            m_filled += take;
            bytes += take;
            size -= take;
            if (m_filled < m_block.size())
                return;
            compressShaNi(m_state.data(), m_block.data(), 1);
            m_filled = 0;
        }
        if (size >= 64) {
            compressShaNi(m_state.data(), bytes, size / 64);
            bytes += size - size % 64;
            size %= 64;
        }
        std::memcpy(m_block.data(), bytes, size);
        m_filled = size;
        return;
    }
#endif
    m_qt.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
}

std::string Sha256::hex()
{
    if (!m_fast)
        return m_qt.result().toHex().toStdString();
#ifdef PICKUPLOG_SHA_NI
    const std::uint64_t bits = m_length * 8;
    const unsigned char one = 0x80;
    add(reinterpret_cast<const char*>(&one), 1);
    const unsigned char zeros[64] = {};
    add(reinterpret_cast<const char*>(zeros), (m_filled <= 56 ? 56 - m_filled : 120 - m_filled));
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    add(reinterpret_cast<const char*>(length), 8);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const std::uint32_t word : m_state)
        for (int shift = 28; shift >= 0; shift -= 4)
            out += digits[(word >> shift) & 0xf];
    return out;
#else
    return {};
#endif
}

} // namespace pickuplog
