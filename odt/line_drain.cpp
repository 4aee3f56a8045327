#include "odt/line_drain.h"

namespace odt {

void LineDrain::start(TransferTime last_activity)
{
    if (!active_)
        dropped_ = 0;
    active_ = true;
    first_look_ = true;
    heard_ = last_activity;
}

bool LineDrain::drops(int count, TransferTime now)
{
    if (!active_)
        return false;
    // Bytes that a late tick finds may have waited in the port since long
    // before it: only a look that finds nothing tells that the line is quiet,
    // or the first one, when the line fell quiet before the transfer ended.
    const bool quiet = now - heard_ > drain_quiet;
    if (quiet && (count == 0 || first_look_)) {
        active_ = false;
        return false;
    }
    first_look_ = false;
    if (count > 0)
        heard_ = now;
    dropped_ += count;
    return true;
}

} // namespace odt
