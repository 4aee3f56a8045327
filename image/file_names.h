// The file names the save dialog proposes: the configuration as the chooser numbers
// it and the day, in Latin letters that every file system and archive keeps.
#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

namespace image {

// "konfig1_2026-12-16.bin" for configuration index 0.
QString proposed_image_name(int configuration_index, QDate day);

// The bank file of the chip in the cell with `tag`: "konfig1_bank2_str0_2026-12-16.bin".
QString proposed_bank_name(int configuration_index, std::int32_t tag, QDate day);

} // namespace image
