/*
 * Renders ROM bytes as text records, either Motorola S-records or Intel HEX. Each exporter cuts
 * the input into slices and passes them to its record builder, which uses a Line to write the hex
 * digits and sum the bytes in one go. Empty input still gives a well-formed end record.
 */
#include "hex_export.h"

#include <algorithm>

namespace {

// Builds one line of hex pairs and keeps the running byte sum for the checksum.
class Line {
public:
    // The start mark goes into the text but not into the sum.
    explicit Line(const char *start)
        : text_(start)
    {
    }

    Line &byte(std::uint8_t b)
    {
        // Padding keeps two digits for each byte: 10 becomes "0A".
        text_ += QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        sum_ = static_cast<std::uint8_t>(sum_ + b);
        return *this;
    }
    Line &bytes(std::span<const std::uint8_t> bs)
    {
        for (const std::uint8_t b : bs)
            byte(b);
        return *this;
    }
    std::uint8_t sum() const { return sum_; }
    QByteArray text() const { return text_; }

private:
    QByteArray text_;
    std::uint8_t sum_ = 0;
};

std::uint8_t lo(std::size_t v)
{
    return static_cast<std::uint8_t>(v);
}

// S-record: count, address and data, then the ones' complement of their sum.
QByteArray srec(
    const char *type, std::uint32_t address, int address_bytes, std::span<const std::uint8_t> data)
{
    Line line(type);
    // The count covers the address, the data and the checksum byte itself: 3 + 32 + 1 = 36,
    // written "24", for a full S2 line.
    line.byte(static_cast<std::uint8_t>(address_bytes + data.size() + 1));
    for (int shift = 8 * (address_bytes - 1); shift >= 0; shift -= 8)
        line.byte(lo(address >> shift));
    line.bytes(data);
    line.byte(static_cast<std::uint8_t>(~line.sum()));
    return line.text() + '\n';
}

// Intel HEX: length, address, type and data, then the two's complement of their sum.
QByteArray ihex(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data)
{
    Line line(":");
    line.byte(static_cast<std::uint8_t>(data.size()))
        .byte(lo(address >> 8u))
        .byte(lo(address))
        .byte(type)
        .bytes(data);
    // Makes all bytes of the record add up to 0 modulo 256: the end record sums to 1, so its
    // checksum is FF.
    line.byte(static_cast<std::uint8_t>(-line.sum()));
    return line.text() + '\n';
}

} // namespace

QByteArray to_srec(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t per_line = 32;
    static constexpr std::uint8_t header[] = {'v', 'e', 'l', 'e', 's', 't', 'r', 'a'};
    QByteArray out = srec("S0", 0, 2, header);
    std::uint32_t records = 0;
    for (std::size_t at = 0; at < bytes.size(); at += per_line, ++records)
        out += srec("S2", static_cast<std::uint32_t>(at), 3,
            bytes.subspan(at, std::min(per_line, bytes.size() - at)));
    // S5 has room for a 16-bit count only, so a longer export goes without it.
    if (records <= 0xFFFF)
        out += srec("S5", records, 2, {});
    out += srec("S8", 0, 3, {});
    return out;
}

QByteArray to_ihex(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t per_line = 16;
    QByteArray out;
    for (std::size_t at = 0; at < bytes.size(); at += per_line) {
        // Since 16 divides 0x10000, no data line crosses a 64 KiB boundary. 131072 bytes get two
        // of these records, at 0 and at 0x10000.
        if (at % 0x10000 == 0) {
            const std::uint8_t upper[] = {lo(at >> 24), lo(at >> 16)};
            out += ihex(0x04, 0, upper);
        }
        out += ihex(
            0x00, static_cast<std::uint16_t>(at), bytes.subspan(at, std::min(per_line, bytes.size() - at)));
    }
    out += ihex(0x01, 0, {});
    return out;
}
