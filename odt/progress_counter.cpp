// The progress weighs the captures and keystrokes done and still to come by
// the time each takes on this line.
#include "odt/progress_counter.h"

#include <algorithm>

namespace odt {

namespace {

// Ten bits at 9600 baud for a byte, and a keystroke with its echo and the
// board's answer about three.
constexpr TransferTime nominal_byte = std::chrono::microseconds(1042);
constexpr TransferTime nominal_echo_keystroke = 3 * nominal_byte;

} // namespace

void ProgressCounter::begin(int capture_bytes)
{
    capture_bytes_ = capture_bytes;
    bytes_done_ = 0;
    typed_ = 0;
    rate_.restart();
}

void ProgressCounter::typed(TransferTime now)
{
    rate_.typed(now);
    ++typed_;
}

// The chip being read is counted from 1 among the configuration's ROM cells.
void ProgressCounter::chip_started(const device::MemMapTags &tags, int slot, int later_start_keystrokes)
{
    chip_place_ = 0;
    rom_chips_ = 0;
    for (int cell = device::first_tagged_slot(tags, 0); cell >= 0;
         cell = device::first_tagged_slot(tags, cell + 1)) {
        ++rom_chips_;
        if (cell <= slot)
            ++chip_place_;
    }
    later_start_keystrokes_ = later_start_keystrokes;
}

TransferProgress ProgressCounter::progress(const Position &position) const
{
    TransferProgress progress;
    progress.kind = position.kind;
    if (position.kind == TransferProgress::Kind::run) {
        progress.chip = chip_place_;
        progress.chips = rom_chips_;
    }
    progress.tag = position.tag;
    if (capture_bytes_ == 0) {
        progress.kind = TransferProgress::Kind::board_sum;
        return progress;
    }
    const int bytes_done = bytes_done_ + position.captured;
    const int bytes_left = std::max(capture_bytes_ - bytes_done, 0);
    const int keystrokes = position.kind == TransferProgress::Kind::run
        ? position.keystrokes_left + later_start_keystrokes_
        : position.keystrokes_left;
    const TransferTime keystroke = position.echo_paced ? nominal_echo_keystroke : poll_interval;
    // The share by the nominal weights: the measured ones change as the line
    // goes, and the share would go back and forth with them.
    const TransferTime done = typed_ * keystroke + bytes_done * nominal_byte;
    const TransferTime whole = done + keystrokes * keystroke + bytes_left * nominal_byte;
    progress.percent = whole > TransferTime::zero() ? static_cast<int>(done * 100 / whole) : 0;
    // In whole seconds, as the operator reads it.
    if (const std::optional<TransferTime> time_left = rate_.time_for(keystrokes, bytes_left))
        progress.time_left = std::chrono::ceil<std::chrono::seconds>(*time_left);
    return progress;
}

// Told only when it changed: most ticks move a capture on by a few bytes.
bool ProgressCounter::report(const TransferProgress &progress)
{
    if (progress == reported_)
        return false;
    reported_ = progress;
    return true;
}

} // namespace odt
