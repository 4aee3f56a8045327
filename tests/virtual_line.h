// The simulated board on a line in simulated time, for the tests and the
// benchmarks that drive the transfer engine against it without a clock on the
// wall: what the engine types reaches the board's console at 9600 baud, and
// what the board sends comes back through a USB adapter's bursts (or at once,
// without one). The engine is ticked as the window's poll driver ticks it:
// when bytes come, when it is due, and at least every 50 ms.
#pragma once

#include "odt/transfer_engine.h"
#include "serial/byte_link.h"
#include "sim/board_driver.h"
#include "sim/usb_adapter.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace virtual_line {

class Line final : public serial::ByteLink {
public:
    Line(sim::BoardDriver &board, int adapter_latency_ms)
        : board_(board)
        , adapter_(static_cast<std::uint64_t>(adapter_latency_ms) * 1'000'000)
    {
    }

    bool is_open() const override { return true; }

    int read(std::uint8_t *buffer, int max) override
    {
        const int n = std::min(max, static_cast<int>(handed_over_.size()));
        std::copy_n(handed_over_.begin(), n, buffer);
        handed_over_.erase(handed_over_.begin(), handed_over_.begin() + n);
        received_ += n;
        return n;
    }

    void write_byte(std::uint8_t byte) override
    {
        board_.host_write(std::span(&byte, 1));
        ++typed_;
    }

    // Runs the board up to `ns` and hands the host what the adapter lets through by then.
    void advance(std::uint64_t ns)
    {
        board_.run_until(ns);
        std::vector<std::uint8_t> sent;
        board_.read(sent);
        adapter_.take(sent, ns);
        adapter_.hand_over(ns, handed_over_);
    }

    // When the host may next hear something without typing: the adapter's next
    // packet, or the board's next event on the line while it is busy.
    std::uint64_t next_arrival() const
    {
        std::uint64_t next = adapter_.next_hand_over();
        if (!board_.idle()) {
            const std::uint64_t now = board_.now();
            const std::uint64_t event = board_.machine().board().console().next_event();
            next = std::min(next, std::clamp(event, now + 1, now + 1'000'000));
        }
        return next;
    }

    std::uint64_t now() const { return board_.now(); }
    bool waiting() const { return !handed_over_.empty(); }
    long typed() const { return typed_; }
    long received() const { return received_; }

private:
    sim::BoardDriver &board_;
    sim::UsbAdapter adapter_;
    std::vector<std::uint8_t> handed_over_;
    long typed_ = 0;
    long received_ = 0;
};

inline std::uint64_t ns_of(odt::TransferTime time)
{
    return time == odt::never_due ? sim::never : static_cast<std::uint64_t>(time.count()) * 1000;
}

// Ticks `engine` on `line` until done() holds or `limit_ns` of simulated time
// have passed; false then.
inline bool run_until(odt::TransferEngine &engine, Line &line, const std::function<bool()> &done,
    std::uint64_t limit_ns = 1000'000'000'000ull)
{
    const std::uint64_t limit = line.now() + limit_ns;
    while (!done()) {
        const std::uint64_t now = line.now();
        if (now >= limit)
            return false;
        std::uint64_t next = std::min({ns_of(engine.next_due()), now + 50'000'000, line.next_arrival()});
        next = std::max(next, now + 1);
        line.advance(next);
        engine.tick(odt::TransferTime(static_cast<std::int64_t>(next / 1000)));
    }
    return true;
}

} // namespace virtual_line
