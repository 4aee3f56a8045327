#include "device/read_record.h"

namespace device {

void ReadRecord::begin(int attempt)
{
    if (attempt <= 1)
        *this = {};
    began = true;
    ended = false;
    attempts = attempt;
}

void ReadRecord::stamp(ReadTime now)
{
    if (began && !ended && !began_at)
        began_at = now;
}

void ReadRecord::end(ReadTime at)
{
    ended = true;
    ended_at = at;
}

std::optional<double> ReadRecord::seconds() const
{
    if (!ended || !began_at || !ended_at)
        return std::nullopt;
    return std::chrono::duration<double>(*ended_at - *began_at).count();
}

} // namespace device
