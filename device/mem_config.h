// The 22 memory configurations of the controller: for every bank and page, RAM or
// which ROM chip answers there. One constant table, compiled in: mem_config().
//
// A record is 41 bytes, one per slot, in the order the map is scanned:
//
//   byte  0       bank 0 (a single slot)
//   bytes 1-4     bank 1, pages 0-3
//   bytes 5-8     bank 2, pages 0-3
//   bytes 9-16    bank 3, pages 0-7
//   ...
//   bytes 33-40   bank 6, pages 0-7
//
// Value 0x00-0x0F: a RAM block (the number only tells neighbouring blocks apart).
// Value 0x10-0x1F: ROM chip (value & 0x0F), which is also its index in rom_image.
// Equal consecutive values are one block, seen through all those slots, even across
// the end of a bank; only the first slot of a run stands for the block.
#pragma once

#include <array>
#include <cstdint>

namespace device {

inline constexpr int config_count = 22;
inline constexpr int config_bytes = 41;

using MemConfigRecord = std::array<std::uint8_t, config_bytes>;

// The table, indexed by configuration index 0-21 (the selector shows index + 1).
const std::array<MemConfigRecord, config_count> &mem_config();

struct BankPage {
    int bank;
    int page;
};

// Bank and page of record byte k (0-40).
constexpr BankPage record_slot(int k)
{
    if (k == 0)
        return {0, 0};
    if (k <= 8)
        return {1 + (k - 1) / 4, (k - 1) % 4};
    return {3 + (k - 9) / 8, (k - 9) % 8};
}

constexpr bool is_rom(std::uint8_t value)
{
    return (value & 0xF0) != 0;
}
constexpr int rom_chip(std::uint8_t value)
{
    return value & 0x0F;
}

} // namespace device
