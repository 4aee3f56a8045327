// What the simulated board costs when the tool reads all the software of
// configuration "13" (16 chips) with the pacing off. The protocol itself types
// 182 + 15 x 42 keys at one per 50 ms tick, 40.6 s; the board's share must be
// a small fraction of that.
#include "device/mem_config.h"
#include "sim/board_driver.h"
#include "sim/rom_source.h"
#include "sim/sim_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr double typing_seconds = (182 + 15 * 42) * 0.05;

std::string octal6(unsigned value)
{
    std::string text(6, '0');
    for (int i = 5; i >= 0; --i, value >>= 3) {
        text[static_cast<std::size_t>(i)] = static_cast<char>('0' + (value & 7));
    }
    return text;
}

std::string dump_prog()
{
    static const unsigned words[] = {012706, 001000, 012103, 004767, 000016, 072327, 0177770, 004767, 000006,
        020401, 001367, 000000, 0105737, 0177564, 0100375, 0110337, 0177566, 000207, 000000};
    std::string text = "\x8D"
                       "000200/";
    for (std::size_t i = 0; i < std::size(words); ++i) {
        text += octal6(words[i]) + (i + 1 < std::size(words) ? "\n" : "\x8D");
    }
    return text + "R7/200\x8DP";
}

// The keys of one chip of a read-all run: the first deposits the program,
// the others restart it.
std::string chip_keys(int bank, int page, bool first)
{
    const unsigned start = static_cast<unsigned>(bank) * 020000;
    std::string keys = "\x8DR1/" + octal6(start) + "\x8DR4/" + octal6(start + 020000);
    keys
        += std::string("\x8D") + (bank <= 4 ? "177772/" : "177770/") + static_cast<char>('0' + page) + "\x8D";
    return keys + (first ? dump_prog() : std::string("\x8DR7/200\x8DP"));
}

struct Chip {
    int bank;
    int page;
};

std::vector<Chip> chips_of(int index)
{
    const auto &record = device::mem_config()[static_cast<std::size_t>(index)];
    std::vector<Chip> chips;
    for (int k = 1; k < device::config_bytes; ++k) {
        if (device::is_rom(record[static_cast<std::size_t>(k)])
            && record[static_cast<std::size_t>(k)] != record[static_cast<std::size_t>(k - 1)]) {
            const auto slot = device::record_slot(k);
            chips.push_back({slot.bank, slot.page});
        }
    }
    return chips;
}

sim::BoardOptions config_13()
{
    sim::BoardOptions options;
    const auto &record = device::mem_config()[12];
    std::copy(record.begin(), record.end(), options.contents.config.begin());
    options.contents.rom = sim::synthetic_rom();
    options.paced = false;
    return options;
}

const std::string halt_message = " 000230\r\n@";

// Reads until the halt message that ends one chip.
void read_chip(int fd, std::string &got)
{
    got.clear();
    char buffer[8192];
    while (got.size() < halt_message.size()
        || got.compare(got.size() - halt_message.size(), std::string::npos, halt_message) != 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) {
            throw std::runtime_error("the board went silent");
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

// Through the pseudo-terminal, as the tool's serial code reaches the board.
void BM_ReadAllConfig13ThroughPty(benchmark::State &state)
{
    sim::SimHost host;
    const std::string path = host.start(config_13());
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSAFLUSH, &tio);
    const std::vector<Chip> chips = chips_of(12);
    std::string got;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t c = 0; c < chips.size(); ++c) {
            const std::string keys = chip_keys(chips[c].bank, chips[c].page, c == 0);
            if (::write(fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
                state.SkipWithError("write failed");
                break;
            }
            read_chip(fd, got);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ::close(fd);
    state.counters["chips"] = static_cast<double>(chips.size());
    state.counters["share_of_typing_time"]
        = seconds / static_cast<double>(state.iterations()) / typing_seconds;
}
BENCHMARK(BM_ReadAllConfig13ThroughPty)->Unit(benchmark::kMillisecond);

// The board alone, no line: console, processor and bus.
void BM_ReadAllConfig13InProcess(benchmark::State &state)
{
    const sim::BoardOptions options = config_13();
    const std::vector<Chip> chips = chips_of(12);
    std::size_t bytes = 0;
    for (auto _ : state) {
        sim::BoardDriver board(options);
        for (std::size_t c = 0; c < chips.size(); ++c) {
            board.host_write(chip_keys(chips[c].bank, chips[c].page, c == 0));
            board.run_until_idle(100'000'000'000ull);
            bytes += board.take_output().size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ReadAllConfig13InProcess)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
