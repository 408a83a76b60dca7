#include "pickuplog/inkpng.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace pickuplog {

namespace {

// PNG's CRC-32 (ISO 3309), over a chunk's type and data.
std::uint32_t crc32Of(const unsigned char* data, std::size_t size)
{
    static constexpr auto kTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return table;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// zlib's Adler-32 of the uncompressed data, kept as the bytes are coded: a run of n bytes is
// added in one step, so the mostly white rows cost nothing here either.
class Adler32 {
public:
    void add(unsigned char byte)
    {
        m_a = (m_a + byte) % kModulus;
        m_b = (m_b + m_a) % kModulus;
    }
    void addRun(unsigned char byte, std::uint64_t n)
    {
        // b gains a for each of the n bytes, plus byte * (1 + 2 + ... + n).
        m_b = (m_b + n % kModulus * m_a + byte * (n * (n + 1) / 2 % kModulus)) % kModulus;
        m_a = (m_a + n % kModulus * byte) % kModulus;
    }
    std::uint32_t value() const { return std::uint32_t(m_b << 16 | m_a); }

private:
    static constexpr std::uint64_t kModulus = 65521;
    std::uint64_t m_a = 1;
    std::uint64_t m_b = 0;
};

void putWord(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (const int shift : {24, 16, 8, 0})
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void putChunk(std::vector<unsigned char>& out, const char (&type)[5], const unsigned char* data, std::size_t size)
{
    putWord(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size != 0)
        out.insert(out.end(), data, data + size);
    putWord(out, crc32Of(out.data() + start, out.size() - start));
}

// Deflate's bits, least significant first.
class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char>& out)
        : m_out(out)
    {
    }
    void bits(std::uint32_t value, int count)
    {
        m_buffer |= std::uint64_t(value) << m_count;
        m_count += count;
        while (m_count >= 8) {
            m_out.push_back(static_cast<unsigned char>(m_buffer));
            m_buffer >>= 8;
            m_count -= 8;
        }
    }
    void flush()
    {
        if (m_count > 0)
            m_out.push_back(static_cast<unsigned char>(m_buffer));
        m_buffer = 0;
        m_count = 0;
    }

private:
    std::vector<unsigned char>& m_out;
    std::uint64_t m_buffer = 0;
    int m_count = 0;
};

// A Huffman code as the bit writer takes it: reversed, since deflate sends codes from their
// most significant bit.
struct Code {
    std::uint16_t bits;
    std::uint8_t length;
};
constexpr Code reversed(unsigned code, int length)
{
    unsigned out = 0;
    for (int i = 0; i < length; ++i)
        out |= ((code >> i) & 1u) << (length - 1 - i);
    return {std::uint16_t(out), std::uint8_t(length)};
}

// The fixed literal/length code of RFC 1951 3.2.6.
constexpr auto kFixedCodes = [] {
    std::array<Code, 288> codes{};
    for (unsigned symbol = 0; symbol < 288; ++symbol) {
        if (symbol < 144)
            codes[symbol] = reversed(0x30 + symbol, 8);
        else if (symbol < 256)
            codes[symbol] = reversed(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            codes[symbol] = reversed(symbol - 256, 7);
        else
            codes[symbol] = reversed(0xC0 + symbol - 280, 8);
    }
    return codes;
}();

void putSymbol(BitWriter& w, unsigned symbol)
{
    w.bits(kFixedCodes[symbol].bits, kFixedCodes[symbol].length);
}

// A match of 3..258 bytes at distance 1: its length code and extra bits, then distance code 0.
void putMatch(BitWriter& w, unsigned length)
{
    static constexpr std::array<unsigned short, 29> kBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<unsigned char, 29> kExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    unsigned index = 28;
    while (kBase[index] > length)
        --index;
    putSymbol(w, 257 + index);
    if (kExtra[index] != 0)
        w.bits(length - kBase[index], kExtra[index]);
    w.bits(0, 5);   // distance code 0: distance 1
}

// A run of n >= 3 bytes that repeat the one before, as matches, never leaving a tail of 1 or 2
// that no match can say.
void putRun(BitWriter& w, std::size_t n)
{
    while (n > 0) {
        unsigned length = n > 258 ? 258 : unsigned(n);
        if (n > 258 && n - 258 < 3)
            length = unsigned(n) - 3;
        putMatch(w, length);
        n -= length;
    }
}

// The bytes from `at` that repeat the one before it, eight at a time where they can.
std::size_t runFrom(std::span<const unsigned char> data, std::size_t at, unsigned char repeated)
{
    std::uint64_t splat;
    std::memset(&splat, repeated, sizeof splat);
    std::size_t end = at;
    while (end + 8 <= data.size()) {
        std::uint64_t word;
        std::memcpy(&word, data.data() + end, sizeof word);
        if (word != splat)
            break;
        end += 8;
    }
    while (end < data.size() && data[end] == repeated)
        ++end;
    return end - at;
}

// One final block in the fixed codes: each row's filter byte, then its literals, with runs as
// matches at distance 1 (the row's first byte may repeat the filter byte before it).
std::vector<unsigned char> zlibStream(int height, std::size_t rowBytes, const PngRow& rowAt)
{
    std::vector<unsigned char> out{0x78, 0x01};   // deflate, 32 KiB window, fastest
    BitWriter w(out);
    Adler32 adler;
    w.bits(1, 1);   // the final block
    w.bits(1, 2);   // fixed codes
    for (int y = 0; y < height; ++y) {
        const std::span<const unsigned char> row = rowAt(y);
        if (row.size() != rowBytes)
            throw std::invalid_argument("a PNG row does not have the picture's width");
        putSymbol(w, 0);   // filter: none
        adler.add(0);
        unsigned char previous = 0;
        for (std::size_t at = 0; at < row.size();) {
            const std::size_t run = runFrom(row, at, previous);
            if (run >= 3) {
                putRun(w, run);
                adler.addRun(previous, run);
                at += run;
                continue;
            }
            previous = row[at++];
            putSymbol(w, previous);
            adler.add(previous);
        }
    }
    putSymbol(w, 256);   // end of block
    w.flush();
    putWord(out, adler.value());
    return out;
}

} // namespace

std::vector<unsigned char> greyscalePng(int width, int height, int bitDepth, const PngRow& rowAt)
{
    if (width <= 0 || height <= 0 || (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8))
        throw std::invalid_argument("a greyscale PNG needs a size and a bit depth of 1, 2, 4 or 8");
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> out(std::begin(kSignature), std::end(kSignature));
    std::vector<unsigned char> header;
    putWord(header, static_cast<std::uint32_t>(width));
    putWord(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {static_cast<unsigned char>(bitDepth), 0 /* greyscale */, 0, 0, 0});
    putChunk(out, "IHDR", header.data(), header.size());
    const std::vector<unsigned char> compressed = zlibStream(height, (std::size_t(width) * std::size_t(bitDepth) + 7) / 8, rowAt);
    putChunk(out, "IDAT", compressed.data(), compressed.size());
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace pickuplog
