// How fast this transfer's line really goes, measured as it goes: the time a
// keystroke takes (its echo and the board's answer, or the poll tick of the
// plain pace) and the time a captured byte takes. Each event is charged the
// time since the one before it, so the wait for the start marker counts to the
// capture and the wait for the halt message to the next keystroke. The
// estimate of the time left is made of these, not of the nominal baud rate:
// a board behind a slow adapter, or one that lost keystrokes, shows as it is.
#pragma once

#include "odt/transfer_time.h"

#include <optional>

namespace odt {

class LineRate {
public:
    // A new transfer: nothing measured.
    void restart();
    void typed(TransferTime now);
    void captured(int bytes, TransferTime now);

    // How long `keystrokes` and `bytes` will take at the rates measured; nothing
    // until a captured byte has been timed (a keystroke's time alone says little
    // of a chip's 8192 bytes).
    std::optional<TransferTime> time_for(int keystrokes, int bytes) const;

private:
    void charge(TransferTime now, TransferTime &spent);

    std::optional<TransferTime> last_;
    TransferTime keystroke_time_{};
    TransferTime byte_time_{};
    TransferTime::rep keystrokes_ = 0;
    TransferTime::rep bytes_ = 0;
};

} // namespace odt
