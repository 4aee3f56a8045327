// Verified reads at the speed of the line: how long one bank and a read-all of
// configuration "13" (16 chips) take, with the board's output handed over at
// once or through a USB adapter with a 16 ms latency timer.
//
// The line alone: 8192 bytes at 960 a second, 8.53 s a chip, 136.5 s for 16;
// with the board's trailer (CRC, window, page) 8.54 s. Budget: one bank 9.8 s,
// the read-all 141 s. What the rest is made of: typed_bytes, the keystrokes, and
// answer_bytes, what the console answered to them (echoes, locations, prompts,
// the halt messages), each a character's time at 9600 baud; a script's first
// keystroke waits for a quiet line of 20 characters' time besides.
//
// Two ways to measure. Through the tool's own path, in real time: the real
// serial code on the simulated board's pseudo-terminal, the engine ticked by
// the window's poll driver (a bank takes about 10 s, the read-all over two
// minutes: run them by hand, --benchmark_filter=Pty). In simulated time: the
// same engine against the board in this thread (tests/virtual_line.h), which
// takes a second or so and counts what crosses the line.
#include "bench_fixtures.h"
#include "device/device_store.h"
#include "device/mem_map.h"
#include "odt/poll_driver.h"
#include "odt/transfer_engine.h"
#include "serial/byte_link.h"
#include "serial/comport.h"
#include "sim/rom_source.h"
#include "sim/sim_host.h"
#include "tests/virtual_line.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int config_index = 12; // "13"
constexpr int one_bank_slot = device::slot_of(3, 0);

using bench_fixtures::BoxCountingView;

// The port, counting what goes each way.
class CountingLink final : public serial::ByteLink {
public:
    explicit CountingLink(serial::ByteLink &link)
        : link_(link)
    {
    }
    bool is_open() const override { return link_.is_open(); }
    int read(std::uint8_t *buffer, int max) override
    {
        const int n = link_.read(buffer, max);
        received += n;
        return n;
    }
    void write_byte(std::uint8_t byte) override
    {
        link_.write_byte(byte);
        ++typed;
    }
    long typed = 0;
    long received = 0;

private:
    serial::ByteLink &link_;
};

sim::BoardOptions board_options(int latency_ms)
{
    sim::BoardOptions options;
    options.contents = sim::synthetic_contents(config_index);
    options.adapter_latency_ms = latency_ms;
    return options;
}

// Why the chips read are not verified, or an empty string.
std::string check_chips(const odt::TransferEngine &engine, const device::DeviceStore &store, int expected)
{
    int chips = 0;
    for (const std::int32_t tag : engine.cell_tags()) {
        const int chip = device::tag_chip(tag);
        if (tag == 0 || store.rom_loaded[static_cast<std::size_t>(chip)] == 0)
            continue;
        ++chips;
        if (store.rom_check[static_cast<std::size_t>(chip)] != device::Check::verified)
            return "chip " + std::to_string(chip) + " was not verified";
    }
    return chips == expected ? std::string()
                             : std::to_string(chips) + " chips read, not " + std::to_string(expected);
}

void start(odt::TransferEngine &engine, bool all)
{
    if (all)
        engine.start_read_all();
    else
        engine.start_bank_read(engine.cell_tags()[one_bank_slot]);
}

void report(benchmark::State &state, double seconds, const CountingLink &link, std::uint64_t overruns)
{
    const long data
        = (state.range(0) != 0 ? 16 : 1) * (device::chip_size + static_cast<long>(odt::trailer_size));
    state.counters["run_s"] = seconds;
    state.counters["typed_bytes"] = static_cast<double>(link.typed);
    state.counters["answer_bytes"] = static_cast<double>(link.received - data);
    state.counters["overruns"] = static_cast<double>(overruns);
}

// Arguments: read-all (1) or one bank (0); the adapter's latency in ms (0: none).
void BM_VerifiedReadThroughPty(benchmark::State &state)
{
    const bool all = state.range(0) != 0;
    sim::SimHost host;
    const std::string path = host.start(board_options(static_cast<int>(state.range(1))));
    serial::ComPort port;
    if (path.empty() || !port.open(QString::fromStdString(path), 9600)) {
        state.SkipWithError("the simulated board's port did not open");
        return;
    }
    port.discard_pending(20);
    BoxCountingView view;
    const auto store = std::make_unique<device::DeviceStore>();
    CountingLink link(port);
    odt::TransferEngine engine(link, view, *store);
    engine.select_configuration(config_index);
    engine.set_verified(true);
    odt::PollDriver driver(port, engine);
    driver.start();
    double seconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        start(engine, all);
        driver.wake();
        while (!engine.idle() && view.message_boxes == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    driver.stop();
    port.close();
    host.stop();
    if (const std::string fault = check_chips(engine, *store, all ? 16 : 1); !fault.empty())
        state.SkipWithError(fault.c_str());
    report(state, seconds, link, host.overruns());
}
BENCHMARK(BM_VerifiedReadThroughPty)
    ->ArgsProduct({{0, 1}, {0, 16}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_VerifiedReadSimulated(benchmark::State &state)
{
    const bool all = state.range(0) != 0;
    double seconds = 0;
    std::string fault;
    for (auto _ : state) {
        sim::BoardDriver board(board_options(0));
        board.run_until_idle(1'000'000'000);
        board.take_output();
        virtual_line::Line line(board, static_cast<int>(state.range(1)));
        CountingLink link(line);
        BoxCountingView view;
        const auto store = std::make_unique<device::DeviceStore>();
        odt::TransferEngine engine(link, view, *store);
        engine.select_configuration(config_index);
        engine.set_verified(true);
        const std::uint64_t begin = board.now();
        start(engine, all);
        virtual_line::run_until(engine, line, [&] { return engine.idle(); });
        seconds = static_cast<double>(board.now() - begin) / 1e9;
        fault = check_chips(engine, *store, all ? 16 : 1);
        state.PauseTiming();
        report(state, seconds, link, board.overruns());
        state.ResumeTiming();
    }
    if (!fault.empty())
        state.SkipWithError(fault.c_str());
}
BENCHMARK(BM_VerifiedReadSimulated)->ArgsProduct({{0, 1}, {0, 16}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench_fixtures::run_with_qt(argc, argv);
}
