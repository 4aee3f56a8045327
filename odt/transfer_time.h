// Time as the transfer engine counts it: readings of a monotonic clock, passed
// in on every call (the window's steady clock, or a test's virtual one). The
// engine never reads a clock and never sleeps.
#pragma once

#include <chrono>

namespace odt {

using TransferTime = std::chrono::microseconds;

// The poll tick: the plain typing pace is one keystroke per tick.
inline constexpr TransferTime poll_interval = std::chrono::milliseconds(50);
// A capture ends when the board has sent nothing for longer than this (40 empty ticks).
inline constexpr TransferTime capture_silence = std::chrono::seconds(2);
// Waiting for the start marker ends this long after the script's last keystroke.
inline constexpr TransferTime marker_patience = std::chrono::seconds(3);

// "Nothing due": later than any reading of the clock.
inline constexpr TransferTime never_due = TransferTime::max();

} // namespace odt
