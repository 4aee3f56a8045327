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

std::optional<TransferTime> LineRate::time_for(int keystrokes, int bytes) const
{
    if (bytes_ == 0 || byte_time_ <= TransferTime::zero())
        return std::nullopt;
    return estimate(keystrokes, bytes, TransferTime::zero(), TransferTime::zero());
}

TransferTime LineRate::estimate(
    int keystrokes, int bytes, TransferTime nominal_keystroke, TransferTime nominal_byte) const
{
    const TransferTime keystroke_part = keystrokes_ > 0 && keystroke_time_ > TransferTime::zero()
        ? keystroke_time_ * keystrokes / keystrokes_
        : nominal_keystroke * keystrokes;
    const TransferTime byte_part = bytes_ > 0 && byte_time_ > TransferTime::zero()
        ? byte_time_ * bytes / bytes_
        : nominal_byte * bytes;
    return keystroke_part + byte_part;
}

// The first event of a transfer has nothing before it to be charged for.
void LineRate::charge(TransferTime now, TransferTime &spent)
{
    if (last_ && now > *last_)
        spent += now - *last_;
    last_ = now;
}

} // namespace odt
