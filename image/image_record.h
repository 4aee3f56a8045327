// One record of the full image file, as bytes.
//
// A record on disk:
//
//   +--------+--------+------------------------------+--------+--------+
//   | L high | L low  | packed body (N bytes)        | CRC hi | CRC lo |
//   +--------+--------+------------------------------+--------+--------+
//   L = N + 2 counts the packed body and the CRC, not itself; the record takes N + 4 bytes.
//   The CRC is CRC-16/UMTS over the packed body only.
//
// The body before packing, big-endian fields:
//
//   type | addr 23-16 | addr 15-8 | addr 7-0 | len 15-8 | len 7-0 | data (type 3 only) | 0x00
//
// Packing: groups of a header byte and its bytes. 0x01-0x7F is a literal of that many bytes;
// 0x82-0xFF is a run of (header & 0x7F) copies of the one byte that follows. 0x00, 0x80 and
// 0x81 never occur. Not PackBits: a literal header is the count itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace image {

using Bytes = std::vector<std::uint8_t>;

enum RecordType : std::uint8_t {
    rec_block_start = 2,
    rec_data = 3,
    rec_block_end = 4,
    rec_end = 7,
    rec_half_start = 15,
};

// The writer's working areas: a body holds at most 1024 bytes, its packed form fits 2048.
inline constexpr std::size_t max_body = 1024;
inline constexpr std::size_t max_packed = 2048;
inline constexpr std::size_t body_overhead = 7; // six field bytes and the closing zero
inline constexpr std::size_t max_data = max_body - body_overhead;

// Packs source (at least 2 bytes) into destination, which must hold ceil(4n/3) bytes;
// returns the number of packed bytes.
std::size_t rle_pack(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

// One byte into a running CRC, eight shift steps with the CRC above the byte. Fed the message and
// then two zero bytes from 0, it gives CRC-16/UMTS. The slow reference for crc16_umts.
std::uint16_t crc16_step(std::uint8_t byte, std::uint16_t crc);

// CRC-16/UMTS (a.k.a. CRC-16/BUYPASS): poly 0x8005, init 0, not reflected, no xorout; check 0xFEE8.
std::uint16_t crc16_umts(std::span<const std::uint8_t> bytes);

// Appends one record to stream. data is read only for rec_data, then exactly length bytes of it
// (length at most max_data); other types take no data whatever their length field says.
void write_record(std::uint8_t type, std::uint32_t address, std::uint16_t length,
    std::span<const std::uint8_t> data, Bytes &stream);

} // namespace image
