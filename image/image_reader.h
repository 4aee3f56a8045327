// Reads a full image file back: the exact inverse of the writer, and its strict checker.
// The program itself never reads its files; the image tool and the tests do.
//
// Every fault is reported with the number of the record (counted from 1, as in the file's
// layout) and the file offset where it was found: a truncated record, a bad CRC, a group
// header 0x00, 0x80 or 0x81, a group running past the packed body, an unknown type, a record
// out of the layout's order, halves that differ, a header word the format fixes that holds
// anything else (word 0 a configuration index, word 16 10, word 255 the sum of words 0-254,
// every other word 0), bytes after the end record.
#pragma once

#include "image/image_file.h"

#include <QString>

#include <optional>

namespace image {

struct DecodeError {
    int record = 0;
    std::size_t offset = 0;
    QString what;
};

// One record as read: its fields and its unpacked body (data = body bytes 6 .. 6 + length - 1).
struct Record {
    std::uint8_t type = 0;
    std::uint32_t address = 0;
    std::uint16_t length = 0;
    std::size_t file_size = 0; // bytes the record takes in the file, length field included
    std::size_t body_size = 0;
    std::array<std::uint8_t, max_body> body{};

    std::span<const std::uint8_t> data() const;
};

// Reads the record that starts at offset: checks its length, CRC, groups, type and body layout.
std::optional<DecodeError> read_record(
    std::span<const std::uint8_t> file, std::size_t offset, int number, Record &record);

// Undoes rle_pack. Returns the body size, or nothing if the packed bytes are not a valid group
// sequence; then *fault_at is the offset of the offending group within packed and *why says what.
std::optional<std::size_t> rle_unpack(
    std::span<const std::uint8_t> packed, std::span<std::uint8_t> body, std::size_t *fault_at, QString *why);

struct ImageContents {
    std::array<std::uint16_t, device::header_words> header{};
    std::array<std::uint8_t, setpoint_bytes> setpoints{};
    Bytes rom = Bytes(rom_bytes, 0xFF);

    std::span<const std::uint8_t, device::chip_size> chip(int c) const
    {
        return std::span<const std::uint8_t, device::chip_size>(
            rom.data() + c * device::chip_size, device::chip_size);
    }
    std::uint16_t setpoint_word(int k) const
    {
        return static_cast<std::uint16_t>(setpoints[2 * k] | setpoints[2 * k + 1] << 8);
    }
};

struct DecodedImage {
    ImageContents contents;
    std::optional<DecodeError> error;
};

// Reads and checks a whole full image file.
DecodedImage decode_image(std::span<const std::uint8_t> file);

// A user-facing line: "record 12 at offset 0x1a4: bad CRC ...".
QString describe(const DecodeError &error);

} // namespace image
