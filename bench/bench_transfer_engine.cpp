// The engine runs inside the 50 ms poll tick on the user-interface thread: an
// idle tick must cost next to nothing, and a whole read-all run in virtual time
// shows what the engine adds on top of the line's own pace.
#include "tests/tst_odt_board.h"

#include <benchmark/benchmark.h>

using namespace odt_test;

// A tick on a quiet line: the link's read comes back empty.
static void idle_tick(benchmark::State &state)
{
    Rig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.engine.tick(rig.now));
}
BENCHMARK(idle_tick);

// Configuration "13": all 16 chips, 48 bytes a tick as 9600 baud delivers them.
static void read_all_configuration_13(benchmark::State &state)
{
    long ticks = 0;
    for (auto _ : state) {
        Rig rig(config_13);
        rig.engine.start_read_all();
        ticks = rig.run_until([&] { return rig.idle(); });
        if (rig.store->rom_loaded[15] != 1)
            state.SkipWithError("chip 15 not read");
    }
    state.counters["virtual_ticks"] = double(ticks);
}
BENCHMARK(read_all_configuration_13)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
