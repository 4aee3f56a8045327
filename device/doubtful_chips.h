// Chips that read as the board holds them and still cannot be what the operator
// meant: a chip byte for byte the same as another chip of the configuration, or
// all 0x00 or all 0xFF. Either is what a read gives when the configuration
// chosen is not the board's (its windows show the same chip on several pages) or
// when the board does not switch pages. A configuration may hold such chips
// legitimately, so the finding informs; it stops nothing.
#pragma once

#include "device/device_store.h"
#include "device/mem_map.h"

#include <QString>

#include <vector>

namespace device {

struct DoubtfulChip {
    int chip; // as the store numbers it
    QString finding; // what was found of its group, with the likely cause: its cell's tooltip
};

struct DoubtfulChips {
    // Every chip named: those all 0x00 or 0xFF, and those byte-identical to another, the one
    // they copy among them (which of the group is the right one, if any, the read cannot say).
    std::vector<DoubtfulChip> chips;
    QString message; // one text naming all of them and the likely cause; empty when none

    // The finding of chip `chip`, or empty.
    QString finding(int chip) const;
};

// Among the loaded chips of the configuration whose cells carry `tags`.
DoubtfulChips doubtful_chips(const DeviceStore &store, const MemMapTags &tags);

// "b5p0": a ROM cell by its bank and page.
QString cell_name(std::int32_t tag);

} // namespace device
