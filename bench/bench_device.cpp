// The store's checksum runs once per completed chip and the map is drawn after every
// chip and every selection: both must stay far below one 50 ms tick.
#include "device/device_store.h"
#include "device/mem_map.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>

namespace {

void bank_checksum_of_a_chip(benchmark::State &state)
{
    std::array<std::uint8_t, device::chip_size> chip{};
    std::iota(chip.begin(), chip.end(), std::uint8_t{0});
    for (auto _ : state)
        benchmark::DoNotOptimize(device::bank_checksum(chip));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * device::chip_size);
}
BENCHMARK(bank_checksum_of_a_chip);

void mem_map_looks_of_configuration_13(benchmark::State &state)
{
    const auto store = std::make_unique<device::DeviceStore>();
    for (auto _ : state)
        benchmark::DoNotOptimize(device::mem_map_looks(12, *store));
}
BENCHMARK(mem_map_looks_of_configuration_13);

} // namespace

BENCHMARK_MAIN();
