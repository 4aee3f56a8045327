// The five operator commands that start a transfer with the board. Each checks
// its precondition, prepares the scripts, sets the engine's transfer fields and
// the wait cursor, and returns; the engine's ticks do the rest. None of them
// asks whether a transfer is running: a new one replaces it on the spot. When a
// precondition fails, nothing at all happens.
#pragma once

#include "odt/transfer_engine.h"

#include <cstdint>

namespace odt {

// "Считать содержимое банка": reads the ROM cell carrying item_tag into its
// chip image. Needs no open port: the transfer waits for the first tick.
void N1Click(TransferEngine &engine, std::int32_t item_tag);

// "Расчитать контрольную сумму банка в ЧПУ": the board sums the cell's bank and
// page itself, and its console prints R0 on the terminal screen.
void N2Click(TransferEngine &engine, std::int32_t item_tag, bool port_open);

// "Считать матобеспечение": every ROM cell of the configuration in slot order.
void SpeedButton4Click(TransferEngine &engine, bool port_open);

// "Считать содержимое блока уставок 173000-173016".
void SpeedButton2Click(TransferEngine &engine, bool port_open);

// "Считать содержимое блока уставок 173020-173036".
void SpeedButton1Click(TransferEngine &engine, bool port_open);

} // namespace odt
