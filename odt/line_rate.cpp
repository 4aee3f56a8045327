#include "odt/line_rate.h"

namespace odt {

void LineRate::restart()
{
    *this = LineRate();
}

void LineRate::typed(TransferTime now)
{
    charge(now, keystroke_time_);
    ++keystrokes_;
}

void LineRate::captured(int bytes, TransferTime now)
{
    if (bytes <= 0)
        return;
    charge(now, byte_time_);
    bytes_ += bytes;
}

// A keystroke not yet timed counts for nothing: by the time a byte has been,
// the keystrokes of the chip's scripts have been timed too.
std::optional<TransferTime> LineRate::time_for(int keystrokes, int bytes) const
{
    if (bytes_ == 0 || byte_time_ <= TransferTime::zero())
        return std::nullopt;
    TransferTime left = byte_time_ * bytes / bytes_;
    if (keystrokes_ > 0)
        left += keystroke_time_ * keystrokes / keystrokes_;
    return left;
}

// The first event of a transfer has nothing before it to be charged for.
void LineRate::charge(TransferTime now, TransferTime &spent)
{
    if (last_ && now > *last_)
        spent += now - *last_;
    last_ = now;
}

} // namespace odt
