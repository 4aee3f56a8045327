// "Сверить с образом…" of a board of configuration "13" that matches its image, as the window and
// velestra-read --check run it: the transfer engine against the simulated board at 9600 baud, the
// board's processor at its modelled 1 us an instruction. Budget: 20 s for the 16 chips and the
// setpoint block (a verified read-all takes about 140 s).
//
// What a chip costs, apart: after the echoed "P" the line is silent while the board sums the
// chip, until the first byte of its trailer (chip_board_ms: the board's time); the rest of the
// chip's part is the line's (chip_line_ms): the page or the registers of another bank's window
// typed and answered, "P", the 8 bytes of the trailer and the halt message with its prompt. The
// first chip's part, with the program's deposit, is counted on its own (first_part_s), and so is
// the setpoint block's (setpoints_ms); chip_ms is the mean of the other fifteen chips.
//
// Two ways to measure, as bench_verified_read.cpp has them: through the tool's own path in real
// time (the real serial code on the simulated board's pseudo-terminal, the engine ticked by the
// poll driver, about 8 s), and in simulated time against the board in this thread
// (tests/virtual_line.h).
#include "bench_fixtures.h"
#include "device/device_store.h"
#include "odt/check_report.h"
#include "odt/poll_driver.h"
#include "odt/transfer_engine.h"
#include "serial/byte_link.h"
#include "serial/comport.h"
#include "sim/rom_source.h"
#include "sim/sim_host.h"
#include "tests/check_fixtures.h"
#include "tests/virtual_line.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int config_index = 12; // "13"
constexpr int chips = 16;

using bench_fixtures::BoxCountingView;

// The port, with the time of every byte typed and of every byte that came, in seconds of the
// clock it is given.
class TimedLink final : public serial::ByteLink {
public:
    TimedLink(serial::ByteLink &link, std::function<double()> clock)
        : link_(link)
        , clock_(std::move(clock))
    {
    }
    bool is_open() const override { return link_.is_open(); }
    int read(std::uint8_t *buffer, int max) override
    {
        const int n = link_.read(buffer, max);
        for (int i = 0; i < n; ++i)
            events.push_back({clock_(), false, static_cast<std::uint8_t>(buffer[i] & 0x7F)});
        return n;
    }
    void write_byte(std::uint8_t byte) override
    {
        events.push_back({clock_(), true, static_cast<std::uint8_t>(byte & 0x7F)});
        link_.write_byte(byte);
    }

    struct Event {
        double at;
        bool typed; // else it came from the board
        std::uint8_t byte;
    };
    std::vector<Event> events;

private:
    serial::ByteLink &link_;
    std::function<double()> clock_;
};

// One run of the board's program: its "P" typed, the silence after its echo, and when the next
// keystroke went (the end of the run's part; the check's end for the last).
struct Run {
    double silence = 0;
    double ended = 0;
};

// The runs in `events`; empty when a "P" had no echo and trailer after it.
std::vector<Run> runs_of(const std::vector<TimedLink::Event> &events, double end)
{
    std::vector<Run> runs;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!events[i].typed || events[i].byte != 'P')
            continue;
        std::size_t echo = i + 1;
        while (echo < events.size() && events[echo].typed)
            ++echo;
        std::size_t trailer = echo + 1;
        if (trailer >= events.size() || events[trailer].typed)
            return {};
        std::size_t next = trailer;
        while (next < events.size() && !events[next].typed)
            ++next;
        runs.push_back({events[trailer].at - events[echo].at, next < events.size() ? events[next].at : end});
        i = trailer;
    }
    return runs;
}

// Why the check did not confirm the board with one run on each part, or an empty string.
std::string check_fault(const odt::TransferEngine &engine, const std::vector<Run> &runs)
{
    if (!engine.board_check().complete())
        return "the check did not go to its end";
    if (!odt::board_matches(engine.board_check()))
        return "the board did not match its image";
    if (runs.size() != static_cast<std::size_t>(chips + 1))
        return std::to_string(runs.size()) + " runs of the program, not one for each part";
    return {};
}

void report(benchmark::State &state, double begin, double end, const std::vector<Run> &runs)
{
    double board = 0;
    for (int chip = 0; chip < chips; ++chip)
        board += runs[static_cast<std::size_t>(chip)].silence;
    const double first_part = runs[0].ended - begin;
    const double chip_part = (runs[chips - 1].ended - runs[0].ended) / (chips - 1);
    state.counters["total_s"] = end - begin;
    state.counters["first_part_s"] = first_part;
    state.counters["chip_ms"] = chip_part * 1e3;
    state.counters["chip_board_ms"] = board / chips * 1e3;
    state.counters["chip_line_ms"] = (chip_part - board / chips) * 1e3;
    state.counters["setpoints_ms"] = (end - runs[chips - 1].ended) * 1e3;
}

sim::BoardOptions board_options()
{
    sim::BoardOptions options;
    options.contents = sim::synthetic_contents(config_index);
    return options;
}

image::ImageContents matching_image()
{
    return check_fixtures::image_of(sim::synthetic_contents(config_index), config_index);
}

void BM_BoardCheckThroughPty(benchmark::State &state)
{
    sim::SimHost host;
    const std::string path = host.start(board_options());
    serial::ComPort port;
    if (path.empty() || !port.open(QString::fromStdString(path), 9600)) {
        state.SkipWithError("the simulated board's port did not open");
        return;
    }
    port.discard_pending(20);
    const auto clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    BoxCountingView view;
    const auto store = std::make_unique<device::DeviceStore>();
    TimedLink link(port, clock);
    odt::TransferEngine engine(link, view, *store);
    engine.select_configuration(config_index);
    odt::PollDriver driver(port, engine);
    driver.start();
    const image::ImageContents image = matching_image();
    double begin = 0, end = 0;
    for (auto _ : state) {
        link.events.clear();
        begin = clock();
        engine.start_board_check(image);
        driver.wake();
        while (!engine.idle() && view.message_boxes == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        end = clock();
    }
    driver.stop();
    port.close();
    host.stop();
    const std::vector<Run> runs = runs_of(link.events, end);
    if (const std::string fault = check_fault(engine, runs); !fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    report(state, begin, end, runs);
    state.counters["overruns"] = static_cast<double>(host.overruns());
}
BENCHMARK(BM_BoardCheckThroughPty)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_BoardCheckSimulated(benchmark::State &state)
{
    const image::ImageContents image = matching_image();
    for (auto _ : state) {
        sim::BoardDriver board(board_options());
        board.run_until_idle(1'000'000'000);
        board.take_output();
        virtual_line::Line line(board, 0);
        TimedLink link(line, [&] { return static_cast<double>(line.now()) / 1e9; });
        BoxCountingView view;
        const auto store = std::make_unique<device::DeviceStore>();
        odt::TransferEngine engine(link, view, *store);
        engine.select_configuration(config_index);
        const double begin = static_cast<double>(line.now()) / 1e9;
        engine.start_board_check(image);
        virtual_line::run_until(engine, line, [&] { return engine.idle(); });
        const double end = static_cast<double>(line.now()) / 1e9;
        state.PauseTiming();
        const std::vector<Run> runs = runs_of(link.events, end);
        const std::string fault = check_fault(engine, runs);
        if (fault.empty()) {
            report(state, begin, end, runs);
            state.counters["overruns"] = static_cast<double>(board.overruns());
        }
        state.ResumeTiming();
        if (!fault.empty()) {
            state.SkipWithError(fault.c_str());
            break;
        }
    }
}
BENCHMARK(BM_BoardCheckSimulated)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench_fixtures::run_with_qt(argc, argv);
}
