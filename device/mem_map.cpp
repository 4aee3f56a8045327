#include "device/mem_map.h"

#include "device/doubtful_chips.h"
#include "device/mem_config.h"

#include <memory>

namespace device {

namespace {

// Underline and tag are set explicitly, to wipe what a ROM cell of the previous configuration left
// in the same place.
CellLook ram_look()
{
    return {true, CellBorder::tile, QStringLiteral("ОЗУ"), CellColour::window_text, false, 0, QString()};
}

// A slot that continues the block before it: colour and underline stay as they were.
CellLook blank_look()
{
    return {true, CellBorder::none, QString(), std::nullopt, std::nullopt, 0, QString()};
}

// What the last check against an image found, if it found anything: the latest word on the chip.
bool image_look(const DeviceStore &store, int chip, CellLook &look)
{
    const ImageCheck &check = store.rom_image_check[chip];
    const QString sum = oct_str(store.rom_checksum[chip]);
    switch (check.match) {
    case ImageMatch::unchecked:
        return false;
    case ImageMatch::matches:
        look.colour = CellColour::green;
        look.tooltip = QStringLiteral("Совпадает с образом: ") + sum;
        return true;
    case ImageMatch::differs:
        look.colour = CellColour::orange;
        look.tooltip = QStringLiteral("Отличается от образа");
        if (store.rom_loaded[chip])
            look.tooltip += QStringLiteral("; сумма прочитанного ") + sum;
        if (!check.reason.isEmpty())
            look.tooltip += QStringLiteral("; ") + check.reason;
        return true;
    case ImageMatch::failed:
        look.colour = CellColour::red;
        look.tooltip = QStringLiteral("Не сверено с образом: ") + check.reason;
        return true;
    }
    return false;
}

CellLook rom_look(int chip, BankPage at, const DeviceStore &store)
{
    const std::uint16_t checksum = store.rom_checksum[chip];
    // Line feed before carriage return: the cell text is kept exactly as the map has always built it.
    CellLook look{true, CellBorder::tile, QStringLiteral("ППЗУ\n\r") + oct_str(checksum), CellColour::blue,
        true, cell_tag(chip, at.bank, at.page), QString()};
    if (image_look(store, chip, look))
        return look;
    // A chip whose verified read never came whole is failed without having been loaded.
    if (store.rom_check[chip] == Check::failed && store.rom_loaded[chip] == 0) {
        look.colour = CellColour::red;
        look.tooltip = QStringLiteral("Не прочитано: ") + store.rom_failure[chip];
        return look;
    }
    if (store.rom_loaded[chip] == 0)
        return look;
    look.colour = CellColour::green;
    switch (store.rom_check[chip]) {
    case Check::unchecked:
        break;
    case Check::verified:
        look.tooltip = QStringLiteral("Проверено: ") + oct_str(checksum);
        break;
    case Check::failed:
        look.colour = CellColour::red;
        look.tooltip = QStringLiteral("Не проверено: %1; сумма прочитанного %2")
                           .arg(store.rom_failure[chip], oct_str(checksum));
        break;
    }
    return look;
}

// The tags are those the drawing gives, so the finding is of the configuration drawn. What a
// check against an image found of the chip keeps its colour: it is the board's word on it.
void mark_doubtful(MemMapLooks &looks, const DeviceStore &store)
{
    MemMapTags tags{};
    for (int slot = 0; slot < map_slots; ++slot)
        tags[slot] = looks[slot].tag.value_or(0);
    const DoubtfulChips suspects = doubtful_chips(store, tags);
    for (const DoubtfulChip &suspect : suspects.chips) {
        for (CellLook &look : looks) {
            if (!look.tag || *look.tag == 0 || tag_chip(*look.tag) != suspect.chip)
                continue;
            if (look.colour != CellColour::red
                && store.rom_image_check[static_cast<std::size_t>(suspect.chip)].match
                    == ImageMatch::unchecked)
                look.colour = CellColour::violet;
            look.tooltip += (look.tooltip.isEmpty() ? QString() : QStringLiteral("\n")) + suspect.finding;
        }
    }
}

} // namespace

MemMapLooks mem_map_looks(int index, const DeviceStore &store)
{
    Q_ASSERT(index >= 0 && index < config_count);
    MemMapLooks looks{};
    // Bank 0 is always RAM; only its text is rewritten.
    looks[0].exists = true;
    looks[0].text = QStringLiteral("ОЗУ");

    const MemConfigRecord &record = mem_config()[index];
    std::uint8_t prev = 0x00; // what bank 0 holds in every record
    for (int k = 1; k < config_bytes; ++k) {
        const std::uint8_t v = record[k];
        const BankPage at = record_slot(k);
        CellLook &look = looks[slot_of(at.bank, at.page)];
        if (v == prev)
            look = blank_look();
        else if (!is_rom(v))
            look = ram_look();
        else
            look = rom_look(rom_chip(v), at, store);
        prev = v;
    }
    mark_doubtful(looks, store);
    return looks;
}

MemMapTags mem_map_tags(int index)
{
    // Tags do not depend on what was read, so an empty store will do. It goes on the heap because
    // its two image arrays alone take 256 KB.
    const auto nothing_read = std::make_unique<DeviceStore>();
    MemMapTags tags{};
    const MemMapLooks looks = mem_map_looks(index, *nothing_read);
    for (int slot = 0; slot < map_slots; ++slot)
        tags[slot] = looks[slot].tag.value_or(0);
    return tags;
}

int first_tagged_slot(const MemMapTags &tags, int from)
{
    // A negative start counts as 0, and one past 55 finds nothing.
    for (int slot = from < 0 ? 0 : from; slot < map_slots; ++slot) {
        if (slot_has_cell(slot) && tags[slot] != 0)
            return slot;
    }
    return -1;
}

// Meant for ROM tags: a search for 0 would stop at the first cell without one, such as bank 0.
int slot_with_tag(const MemMapTags &tags, std::int32_t tag)
{
    for (int slot = 0; slot < map_slots; ++slot) {
        if (slot_has_cell(slot) && tags[slot] == tag)
            return slot;
    }
    return -1;
}

} // namespace device
