// What the memory map shows for a configuration, without widgets: for each of the
// 56 slots (bank * 8 + page) whether a cell sits there and what the next drawing
// does to it. The view applies it; the transfer engine and the menu handlers find
// ROM cells through the cell tags with the two searches below.
//
//   slot = bank * 8 + page            page  0  1  2  3  4  5  6  7
//   bank 0                                  x  .  .  .  .  .  .  .
//   banks 1, 2                              x  x  x  x  .  .  .  .
//   banks 3-6                               x  x  x  x  x  x  x  x
//
// Cell tag (signed 32-bit):  bits 0-3 chip, bits 8-15 bank, bits 16-23 page, rest 0.
// Only a ROM cell has a non-zero tag (ROM is never in bank 0), and no two cells share one.
#pragma once

#include "device/device_store.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace device {

inline constexpr int map_slots = 56;

constexpr int slot_of(int bank, int page)
{
    return bank * 8 + page;
}

constexpr bool slot_has_cell(int slot)
{
    const int bank = slot / 8;
    const int page = slot % 8;
    if (bank == 0)
        return page == 0;
    if (bank <= 2)
        return page < 4;
    return bank < bank_count;
}

constexpr std::int32_t cell_tag(int chip, int bank, int page)
{
    return chip + bank * 256 + page * 65536;
}
constexpr int tag_chip(std::int32_t tag)
{
    return tag & 0x0F;
}
constexpr int tag_bank(std::int32_t tag)
{
    return (tag >> 8) & 0xFF;
}
constexpr int tag_page(std::int32_t tag)
{
    return (tag >> 16) & 0xFF;
}

enum class CellBorder { tile, none };
// Orange: what a check against a saved image found differs (mem_map_looks).
// Violet: read, and doubtful (device/doubtful_chips.h): a copy of another chip, or all 0x00 or 0xFF.
enum class CellColour { window_text, green, blue, red, orange, violet };

// What one drawing does to one cell. An empty optional leaves that property as it was.
struct CellLook {
    bool exists = false;
    std::optional<CellBorder> border;
    QString text;
    std::optional<CellColour> colour;
    std::optional<bool> underline;
    std::optional<std::int32_t> tag;
    QString tooltip; // what the board's sum said of a ROM cell's chip, and what it is suspected of

    bool operator==(const CellLook &) const = default;
};

using MemMapLooks = std::array<CellLook, map_slots>;
using MemMapTags = std::array<std::int32_t, map_slots>;

// The drawing of configuration `index` (0-21) over the store's chips: not read
// blue, read green with the host's checksum, and read verified, green
// "Проверено" when the board's check proved it and red, with the reason, when not.
// What a check against a saved image found goes before: green "Совпадает с образом",
// orange "Отличается от образа", red when the chip could not be checked.
// A read chip that cannot be what was meant (device/doubtful_chips.h) is violet
// unless red or decided by such a check, and its tooltip says what was found.
MemMapLooks mem_map_looks(int index, const DeviceStore &store);

// The tags that the cells carry once configuration `index` has been drawn.
MemMapTags mem_map_tags(int index);

// First slot from `from` upward (up to 55) whose cell carries a non-zero tag, or -1.
int first_tagged_slot(const MemMapTags &tags, int from);

// First slot from 0 upward whose cell carries exactly `tag`, or -1.
int slot_with_tag(const MemMapTags &tags, std::int32_t tag);

} // namespace device
