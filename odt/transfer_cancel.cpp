// A transfer ended before its end: by the operator's "Прервать", and what the
// board still sends afterwards.
#include "odt/transfer_engine.h"

namespace odt {

// The chip being read was marked not loaded when its read began, and stays so;
// its cell goes back to how the store has it. Checked typing first brings the
// console back to its prompt: no keystroke typed later, the operator's own
// included, closes what a step left half typed.
void TransferEngine::cancel()
{
    if (idle())
        return;
    resumable_ = false;
    if (sender_.status() == ScriptSender::Status::typing && sender_.checked()) {
        cancelled_ = true;
        sender_.abandon(last_tick_);
        take_outcome();
        return;
    }
    stop_transfer();
    view_.refresh_map();
}

void TransferEngine::line_back()
{
    drain_.resume();
}

// While the drain lasts, the tick's bytes are dropped and nothing is typed: an
// operation started meanwhile waits for a console that listens. A board that
// goes on sending for longer than drain_limit is shown again, with a word on
// the status line. Returns whether the tick ends here.
bool TransferEngine::drain_step(int n, TransferTime now)
{
    const bool dropped = drain_.drops(n, now);
    if (n > 0)
        last_heard_ = now;
    if (!drain_.active() && drain_.dropped() > 0)
        view_.bytes_dropped(drain_.dropped());
    if (drain_.gave_up())
        view_.show_message(QStringLiteral("Плата продолжает передавать: похоже, программа на плате не "
                                          "остановилась. Её вывод показан на экране."));
    return dropped;
}

} // namespace odt
