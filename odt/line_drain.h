// The board's bytes that come after a transfer ended early: a dump program that
// was already running on the board sends on to its end whatever the tool does.
// They are data, not console text, so they are dropped until the line has been
// quiet for drain_quiet; then the screen is the console again. A transfer that
// timed out has left a line quiet for longer: its drain ends at the next tick. Until then
// nothing is typed either: the board's console does not listen while the
// program runs.
#pragma once

#include "odt/transfer_time.h"

namespace odt {

// A dump program sends a byte every 1.04 ms, and a USB adapter holds them back
// for 16 ms at most; the halt message follows the data at once. A gap ten times
// the longest that a running program leaves means it has ended, and it is short
// enough that the console is back before the operator's next keystroke.
inline constexpr TransferTime drain_quiet = std::chrono::milliseconds(300);

class LineDrain {
public:
    // Drops from the next tick on; the quiet is counted from `last_activity`,
    // the last byte heard or typed on the line.
    void start(TransferTime last_activity);
    bool active() const { return active_; }

    // A tick at `now` that read `count` bytes: whether they are dropped (always,
    // while the drain lasts). Ends the drain on a tick that finds the line quiet
    // for long enough.
    bool drops(int count, TransferTime now);
    // When the drain will end if nothing more comes.
    TransferTime ends() const { return heard_ + drain_quiet + TransferTime(1); }
    // Dropped since the drain started.
    int dropped() const { return dropped_; }

private:
    bool active_ = false;
    bool first_look_ = false;
    TransferTime heard_{};
    int dropped_ = 0;
};

} // namespace odt
