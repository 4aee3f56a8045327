#include "odt/line_drain.h"

namespace odt {

void LineDrain::start(TransferTime last_activity)
{
    if (!active_)
        dropped_ = 0;
    active_ = true;
    first_look_ = true;
    resumed_ = false;
    heard_ = last_activity;
}

void LineDrain::resume()
{
    resumed_ = active_;
}

bool LineDrain::drops(int count, TransferTime now)
{
    if (!active_)
        return false;
    if (resumed_) {
        resumed_ = false;
        first_look_ = false;
        heard_ = now;
        began_ = now;
    } else if (first_look_) {
        began_ = now;
    }
    // Bytes that a late tick finds may have waited in the port since long
    // before it: only a look that finds nothing tells that the line is quiet,
    // or the first one, when the line fell quiet before the transfer ended.
    const bool quiet = now - heard_ > drain_quiet;
    if (quiet && (count == 0 || first_look_)) {
        active_ = false;
        return false;
    }
    first_look_ = false;
    if (count > 0 && now - began_ > drain_limit) {
        active_ = false;
        gave_up_ = true;
        return false;
    }
    if (count > 0)
        heard_ = now;
    dropped_ += count;
    return true;
}

bool LineDrain::gave_up()
{
    const bool told = gave_up_;
    gave_up_ = false;
    return told;
}

} // namespace odt
