#include "image/image_record.h"

#include <QtGlobal>

#include <algorithm>
#include <array>

namespace image {

namespace {

constexpr std::uint16_t crc_poly = 0x8005;

// Slicing by four: crc_tables[k][v] is the CRC of byte v followed by k zero bytes, so four
// message bytes cost four independent look-ups instead of a chain of four.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 4>;

constexpr CrcTables make_crc_tables()
{
    CrcTables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? (c << 1) ^ crc_poly : c << 1;
        t[0][i] = static_cast<std::uint16_t>(c);
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint16_t prev = t[k - 1][i];
            t[k][i] = static_cast<std::uint16_t>(prev << 8 ^ t[0][prev >> 8]);
        }
    }
    return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

} // namespace

// The open group's header byte is written once, when the group closes; until then its slot is
// reserved and the count lives in a register.
std::size_t rle_pack(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination)
{
    Q_ASSERT(source.size() >= 2);
    Q_ASSERT(destination.size() >= (4 * source.size() + 2) / 3);
    std::uint8_t *out = destination.data();
    std::size_t header = 0; // slot of the open group's header
    std::size_t n = 2;
    unsigned count = 1;
    bool run = false;
    out[1] = source[0];
    for (std::size_t i = 1; i < source.size(); ++i) {
        const std::uint8_t b = source[i];
        const std::uint8_t p = source[i - 1];
        if (run) {
            if (b == p && count < 127) {
                ++count;
                continue;
            }
            out[header] = static_cast<std::uint8_t>(0x80 | count);
            header = n++;
            out[n++] = b;
            count = 1;
            run = false;
        } else if (b == p) {
            // A literal of one is the group p just opened, and p already stands where a run byte
            // goes. A longer literal gives p up: p's slot becomes the header of a run of two.
            if (count > 1) {
                out[header] = static_cast<std::uint8_t>(count - 1);
                header = n - 1;
                out[n++] = p;
            }
            count = 2;
            run = true;
        } else if (count < 127) {
            out[n++] = b;
            ++count;
        } else {
            out[header] = static_cast<std::uint8_t>(count);
            header = n++;
            out[n++] = b;
            count = 1;
        }
    }
    out[header] = static_cast<std::uint8_t>(run ? 0x80 | count : count);
    return n;
}

std::uint16_t crc16_step(std::uint8_t byte, std::uint16_t crc)
{
    std::uint32_t r = std::uint32_t{crc} << 8 | byte;
    for (int bit = 0; bit < 8; ++bit) {
        r <<= 1;
        if (r & 0x1000000)
            r ^= std::uint32_t{crc_poly} << 8;
    }
    return static_cast<std::uint16_t>(r >> 8);
}

std::uint16_t crc16_umts(std::span<const std::uint8_t> bytes)
{
    const auto &t = crc_tables;
    std::uint16_t crc = 0;
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        const unsigned x = crc ^ (bytes[i] << 8 | bytes[i + 1]);
        crc = static_cast<std::uint16_t>(
            t[3][x >> 8] ^ t[2][x & 0xFF] ^ t[1][bytes[i + 2]] ^ t[0][bytes[i + 3]]);
    }
    for (; i < bytes.size(); ++i)
        crc = static_cast<std::uint16_t>(crc << 8 ^ t[0][(crc >> 8 ^ bytes[i]) & 0xFF]);
    return crc;
}

void write_record(std::uint8_t type, std::uint32_t address, std::uint16_t length,
    std::span<const std::uint8_t> data, Bytes &stream)
{
    std::array<std::uint8_t, max_body> body;
    std::size_t size = 0;
    body[size++] = type;
    body[size++] = static_cast<std::uint8_t>(address >> 16);
    body[size++] = static_cast<std::uint8_t>(address >> 8);
    body[size++] = static_cast<std::uint8_t>(address);
    body[size++] = static_cast<std::uint8_t>(length >> 8);
    body[size++] = static_cast<std::uint8_t>(length);
    if (type == rec_data) {
        Q_ASSERT(length <= max_data && data.size() >= length);
        std::copy_n(data.begin(), length, body.begin() + static_cast<std::ptrdiff_t>(size));
        size += length;
    }
    body[size++] = 0x00;

    std::array<std::uint8_t, max_packed> packed;
    const std::size_t n = rle_pack({body.data(), size}, packed);
    const std::uint16_t crc = crc16_umts({packed.data(), n});
    const auto field = static_cast<std::uint16_t>(n + 2);
    stream.push_back(static_cast<std::uint8_t>(field >> 8));
    stream.push_back(static_cast<std::uint8_t>(field));
    stream.insert(stream.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
    stream.push_back(static_cast<std::uint8_t>(crc >> 8));
    stream.push_back(static_cast<std::uint8_t>(crc));
}

} // namespace image
