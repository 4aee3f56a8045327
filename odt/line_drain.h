// The board's bytes that come after a transfer ended early: a dump program that
// was already running on the board sends on to its end whatever the tool does.
// They are data, not console text, so they are dropped until the line has been
// quiet for drain_quiet; then the screen is the console again. A transfer that
// timed out has left a line quiet for longer: its drain ends at the next tick. Until then
// nothing is typed either: the board's console does not listen while the
// program runs.
//
// A board that goes on sending for drain_limit runs a program that does not
// end (a chip's dump is over in 8.5 s): the drain gives up, and what comes is
// shown, so that the terminal is never blind without a word.
#pragma once

#include "odt/transfer_time.h"

namespace odt {

// A dump program sends a byte every 1.04 ms, and a USB adapter holds them back
// for 16 ms at most; the halt message follows the data at once. A gap ten times
// the longest that a running program leaves means it has ended, and it is short
// enough that the console is back before the operator's next keystroke.
inline constexpr TransferTime drain_quiet = std::chrono::milliseconds(300);
// Longer than any read the tool starts keeps the board sending.
inline constexpr TransferTime drain_limit = std::chrono::seconds(10);

class LineDrain {
public:
    // Drops from the next tick on; the quiet is counted from `last_activity`,
    // the last byte heard or typed on the line.
    void start(TransferTime last_activity);
    // The line was away and is back: the quiet, and the limit, count from the next tick.
    void resume();
    bool active() const { return active_; }

    // A tick at `now` that read `count` bytes: whether they are dropped. Ends
    // the drain on a tick that finds the line quiet for long enough, or that
    // finds the board still sending drain_limit after the first look.
    bool drops(int count, TransferTime now);
    // When the drain will end if nothing more comes.
    TransferTime ends() const { return heard_ + drain_quiet + TransferTime(1); }
    // Dropped since the drain started.
    int dropped() const { return dropped_; }
    // The drain has just ended because the board would not stop sending; told once.
    bool gave_up();

private:
    bool active_ = false;
    bool first_look_ = false;
    bool resumed_ = false;
    bool gave_up_ = false;
    TransferTime heard_{};
    TransferTime began_{};
    int dropped_ = 0;
};

} // namespace odt
