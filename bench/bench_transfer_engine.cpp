// The engine runs inside the 50 ms poll tick on the user-interface thread: an
// idle tick must cost next to nothing, and a whole read-all run in virtual time
// shows what the engine adds on top of the line's own pace.
#include "odt/read_operations.h"
#include "tests/tst_odt_board.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace odt_test;

static void idle_tick(benchmark::State &state)
{
    Rig rig;
    const std::array<std::uint8_t, 1024> cur_char{};
    for (auto _ : state) {
        rig.engine.tick(cur_char.data(), 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(idle_tick);

static void idle_poll(benchmark::State &state)
{
    Rig rig;
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.engine.poll());
}
BENCHMARK(idle_poll);

// Configuration "13": all 16 chips, 48 bytes a tick as 9600 baud delivers them.
static void read_all_configuration_13(benchmark::State &state)
{
    long ticks = 0;
    for (auto _ : state) {
        Rig rig(config_13);
        odt::SpeedButton4Click(rig.engine, true);
        ticks = rig.run_until([&] { return rig.idle(); });
        if (rig.store->rom_loaded[15] != 1)
            state.SkipWithError("chip 15 not read");
    }
    state.counters["virtual_ticks"] = double(ticks);
}
BENCHMARK(read_all_configuration_13)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
