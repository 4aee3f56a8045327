#include "image/image_record.h"

#include <QtGlobal>

#include <algorithm>
#include <array>

namespace image {

namespace {

constexpr std::uint16_t crc_poly = 0x8005;

constexpr std::array<std::uint16_t, 256> make_crc_table()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? (c << 1) ^ crc_poly : c << 1;
        table[i] = static_cast<std::uint16_t>(c);
    }
    return table;
}

constexpr auto crc_table = make_crc_table();

// Opens a literal group of one byte at the end of the output and returns where its header is.
std::size_t open_literal(std::uint8_t b, std::span<std::uint8_t> out, std::size_t &n)
{
    const std::size_t header = n;
    out[n++] = 0x01;
    out[n++] = b;
    return header;
}

} // namespace

std::size_t rle_pack(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination)
{
    Q_ASSERT(source.size() >= 2);
    Q_ASSERT(destination.size() >= (4 * source.size() + 2) / 3);
    std::size_t n = 0;
    std::size_t header = open_literal(source[0], destination, n);
    for (std::size_t i = 1; i < source.size(); ++i) {
        const std::uint8_t b = source[i];
        const std::uint8_t p = source[i - 1];
        const std::uint8_t h = destination[header];
        if (h & 0x80) {
            if (b == p && (h & 0x7F) < 127)
                ++destination[header];
            else
                header = open_literal(b, destination, n);
        } else if (h == 1) {
            // A literal of one is always the group p just opened: p is already in place as a run byte.
            if (b == p) {
                destination[header] = 0x82;
            } else {
                destination[n++] = b;
                destination[header] = 2;
            }
        } else if (b == p) {
            // p leaves the literal; its slot becomes the header of a run of two.
            destination[header] = static_cast<std::uint8_t>(h - 1);
            header = n - 1;
            destination[header] = 0x82;
            destination[n++] = p;
        } else if (h < 127) {
            destination[n++] = b;
            destination[header] = static_cast<std::uint8_t>(h + 1);
        } else {
            header = open_literal(b, destination, n);
        }
    }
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
    std::uint16_t crc = 0;
    for (const std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>(crc << 8 ^ crc_table[(crc >> 8 ^ b) & 0xFF]);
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
