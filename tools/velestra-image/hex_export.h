// The ROM bytes of an image in the two text formats that EPROM programmers take. The first byte
// goes to address 0, so chip c starts at c * 0x2000.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

// Motorola S-records: an S0 header, S2 data records (24-bit addresses, 32 bytes each), an S5 count
// and an S8 end record.
QByteArray to_srec(std::span<const std::uint8_t> bytes);

// Intel HEX: type 04 records for the upper 16 address bits, 16 data bytes a line, an end record.
QByteArray to_ihex(std::span<const std::uint8_t> bytes);
