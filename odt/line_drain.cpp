#include "odt/line_drain.h"

namespace odt {

void LineDrain::start(TransferTime last_activity)
{
    if (!active_)
        dropped_ = 0;
    active_ = true;
    heard_ = last_activity;
}

bool LineDrain::drops(int count, TransferTime now)
{
    if (!active_)
        return false;
    if (now - heard_ > drain_quiet) {
        active_ = false;
        return false;
    }
    if (count > 0)
        heard_ = now;
    dropped_ += count;
    return true;
}

} // namespace odt
