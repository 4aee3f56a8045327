// What a save would put in a file that the board never proved, in the words of the question the
// window asks before it saves: one line for each way a part falls short, the chips by their place
// among the configuration's ROM chips (1 for the first in the map, as the progress counts them),
// the setpoint block whole or by its halves:
//
//   Не считаны: микросхемы 2–6, блок уставок.
//   Не прошла проверку: микросхема 1.
//   Считан без проверки: блок уставок 173020-173036.
//
// A plain read is "без проверки": read as it came, never proved by the board.
#pragma once

#include "device/device_store.h"
#include "device/mem_map.h"

#include <QString>

namespace device {

// Of the full image file: every ROM chip of the configuration whose cells carry `tags`, and the
// setpoint block. Empty when every part is verified.
QString image_gaps(const DeviceStore &store, const MemMapTags &tags);

// Of the bank file of `chip` alone. Empty when it is verified.
QString chip_gaps(const DeviceStore &store, const MemMapTags &tags, int chip);

} // namespace device
