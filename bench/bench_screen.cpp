// The screen takes a whole tick's chunk (1024 bytes, the receive buffer's
// size) in one pass, keeping what scrolls off in its history; the target is
// well under 20 microseconds. Copying everything kept is an operator's click.
#include "terminal/screen.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> random_chunk()
{
    std::mt19937 random(1201);
    std::vector<std::uint8_t> chunk(1024);
    for (auto &b : chunk)
        b = static_cast<std::uint8_t>(random() & 0xFF);
    return chunk;
}

// A memory dump as the board's ODT prints it: short lines ending in CR LF.
std::vector<std::uint8_t> odt_listing()
{
    std::vector<std::uint8_t> chunk;
    while (chunk.size() < 1024) {
        for (char c : std::string("001000/012737 "))
            chunk.push_back(static_cast<std::uint8_t>(c));
        chunk.push_back(0x0D);
        chunk.push_back(0x0A);
    }
    chunk.resize(1024);
    return chunk;
}

void put_chunk(benchmark::State &state, terminal::Screen &screen, const std::vector<std::uint8_t> &chunk)
{
    for (auto _ : state) {
        screen.put_to_screen(chunk.data(), static_cast<int>(chunk.size()));
        benchmark::DoNotOptimize(screen);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(chunk.size()));
}

// A screen with the operator's selection on it, at the bottom.
void put_chunk(benchmark::State &state, const std::vector<std::uint8_t> &chunk)
{
    terminal::Screen screen;
    screen.set_selection(100, 20);
    put_chunk(state, screen, chunk);
}

void BM_put_random_chunk(benchmark::State &state)
{
    put_chunk(state, random_chunk());
}

void BM_put_odt_listing(benchmark::State &state)
{
    put_chunk(state, odt_listing());
}

void BM_put_full_lines(benchmark::State &state)
{
    put_chunk(state, std::vector<std::uint8_t>(1024, 'A'));
}

// The view moved back into the history, as while the operator reads it.
void BM_put_under_a_view_moved_back(benchmark::State &state)
{
    const std::vector<std::uint8_t> chunk = odt_listing();
    terminal::Screen screen;
    for (int i = 0; i < 200; ++i)
        screen.put_to_screen(chunk.data(), static_cast<int>(chunk.size()));
    screen.scroll_view(terminal::history_lines / 2);
    put_chunk(state, screen, chunk);
}

// "Копировать всё" over a full history.
void BM_all_text(benchmark::State &state)
{
    const std::vector<std::uint8_t> chunk(1024, 'A');
    terminal::Screen screen;
    for (int i = 0; i < 400; ++i)
        screen.put_to_screen(chunk.data(), static_cast<int>(chunk.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.all_text());
}

} // namespace

BENCHMARK(BM_put_random_chunk);
BENCHMARK(BM_put_odt_listing);
BENCHMARK(BM_put_full_lines);
BENCHMARK(BM_put_under_a_view_moved_back);
BENCHMARK(BM_all_text);
BENCHMARK_MAIN();
