// A transfer ended before its end: by the operator's "Прервать", and what the
// board still sends afterwards.
#include "odt/transfer_engine.h"

namespace odt {

// The chip being read was marked not loaded when its read began, and stays so;
// its cell goes back to how the store has it.
void TransferEngine::cancel()
{
    if (idle())
        return;
    resumable_ = false;
    stop_transfer();
    view_.refresh_map();
}

// While the drain lasts, the tick's bytes are dropped and nothing is typed: an
// operation started meanwhile waits for a console that listens. Returns whether
// the tick ends here.
bool TransferEngine::drain_step(int n, TransferTime now)
{
    const bool dropped = drain_.drops(n, now);
    if (n > 0)
        last_heard_ = now;
    if (!drain_.active() && drain_.dropped() > 0)
        view_.bytes_dropped(drain_.dropped());
    return dropped;
}

} // namespace odt
