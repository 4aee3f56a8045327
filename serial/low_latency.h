// Asks the serial driver to pass received bytes on at once. A USB adapter's
// driver otherwise lets them wait for its latency timer (16 ms by default on
// some), which every echo-paced keystroke would wait for again.
#pragma once

#include <QtGlobal>

namespace serial {

// For the open port `handle` (QSerialPort::handle()): true when the driver took
// the request. A port without the setting (a pseudo-terminal, a system without
// it) refuses, and that is no fault of the port.
bool request_low_latency(qintptr handle);

} // namespace serial
