// Shared by the tests and benchmarks that tick the transfer engine by hand:
// ticking until a condition holds, and which byte the engine typed on its last
// tick, read from its state (the end-to-end tests and the benchmark tick as fast
// as the board answers and must know when an echo is due before the next tick).
#pragma once

#include "odt/odt_scripts.h"
#include "odt/transfer_engine.h"

#include <cstdint>
#include <optional>

namespace tick_fixtures {

// Ticks until done() holds. A tick returns false when it failed (an answer that
// had to come did not). Returns the ticks taken, or -1 after a failed tick or
// after `limit` ticks.
template <class Tick, class Done> int run_until(Tick &&tick, Done &&done, int limit)
{
    for (int ticks = 1; ticks <= limit; ++ticks) {
        if (!tick())
            return -1;
        if (done())
            return ticks;
    }
    return -1;
}

// Where the plain sender stands, and the script it types from there.
using SendStep = odt::ScriptSender::Step;

struct SendPosition {
    SendStep step;
    int index;
    const char16_t *script;
};

inline SendPosition send_position(const odt::TransferEngine &engine)
{
    const odt::ScriptSender &sender = engine.sender();
    const char16_t *script = nullptr;
    switch (sender.step()) {
    case SendStep::idle:
    case SendStep::checked:
        break;
    case SendStep::r1:
        script = sender.scripts().r1_cmd;
        break;
    case SendStep::r4:
        script = sender.scripts().r4_cmd;
        break;
    case SendStep::page:
        script = sender.page_script();
        break;
    case SendStep::program:
        script = sender.program();
        break;
    case SendStep::show_r0:
        script = odt::OdtScripts::show_r0_cmd;
        break;
    }
    return {sender.step(), sender.script_pos(), script};
}

// The byte a tick typed, if it typed one: the sender types exactly when it moves
// on within a script, or sends a program script's byte (the last one ends the step).
inline std::optional<std::uint8_t> typed_byte(const SendPosition &before, const SendPosition &after)
{
    if (before.step == SendStep::program)
        return odt::script_byte(before.script[before.index]);
    if (after.index > 0 && after.index != before.index)
        return odt::script_byte(after.script[after.index - 1]);
    return std::nullopt;
}

} // namespace tick_fixtures
