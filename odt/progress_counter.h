// How far a transfer has come, counted as it goes: the bytes of the captures it
// expects (a re-read adds one's) and of those done, the keystrokes typed, the line's measured
// rate (odt/line_rate.h), the chip being read among the configuration's ROM
// chips, and what was reported last. The engine tells it what happens and,
// when it asks for the progress, where the transfer stands.
#pragma once

#include "device/mem_map.h"
#include "odt/line_rate.h"
#include "odt/transfer_progress.h"
#include "odt/transfer_time.h"

#include <cstdint>

namespace odt {

class ProgressCounter {
public:
    // Where the transfer stands when the engine asks.
    struct Position {
        TransferProgress::Kind kind; // run, bank or setpoints
        std::int32_t tag; // a bank: its cell
        int captured; // bytes of the capture under way
        int keystrokes_left; // of the scripts under way
        bool echo_paced;
    };

    // A transfer whose captures come to `capture_bytes` starts (none: the board
    // sums a bank): nothing done, nothing measured. A run's chips and its
    // setpoint halves differ in size.
    void begin(int capture_bytes);
    // A chip or setpoint half of `bytes` is read again.
    void add_capture(int bytes) { capture_bytes_ += bytes; }
    // A capture of `bytes` is done.
    void capture_done(int bytes) { bytes_done_ += bytes; }
    void typed(TransferTime now);
    // Bytes that came while a capture was awaited or under way.
    void captured(int bytes, TransferTime now) { rate_.captured(bytes, now); }
    // The ROM cell in `slot` of `tags` is read next; a run has
    // `later_start_keystrokes` to type for the starts of its chips after it.
    void chip_started(const device::MemMapTags &tags, int slot, int later_start_keystrokes);
    // A run's setpoint half is read next, after its chips, with
    // `later_start_keystrokes` to type for the half after it.
    void half_started(int later_start_keystrokes) { later_start_keystrokes_ = later_start_keystrokes; }

    TransferProgress progress(const Position &position) const;
    // Whether `progress` differs from what was reported last; it is what was
    // reported last from now on.
    bool report(const TransferProgress &progress);

private:
    int capture_bytes_ = 0;
    int bytes_done_ = 0;
    int typed_ = 0;
    LineRate rate_;
    TransferProgress reported_;
    // Counted as each chip starts, since they stay while it is read: its place
    // among the ROM cells, their number, and the keystrokes that start the
    // run's chips after it.
    int chip_place_ = 0;
    int rom_chips_ = 0;
    int later_start_keystrokes_ = 0;
};

} // namespace odt
