#include "sim/console_line.h"

#include "sim/cpu.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

constexpr std::uint16_t rbuf_error = 0100000;
constexpr std::uint16_t rbuf_overrun = 040000;
constexpr std::uint16_t rcsr_writable = ConsoleLine::csr_ie;
constexpr std::uint16_t xcsr_writable = ConsoleLine::csr_ie | 05; // IE, maintenance, BREAK

} // namespace

ConsoleLine::ConsoleLine(std::function<std::uint64_t()> clock)
    : clock_(std::move(clock))
{
}

std::uint16_t ConsoleLine::read(std::uint16_t address)
{
    switch (address & 6) {
    case 0:
        return rcsr_;
    case 2: {
        const std::uint16_t value = rbuf_;
        const bool was = rx_done();
        rcsr_ &= ~csr_done;
        rbuf_ &= 0377;
        update_rx_interrupt(was);
        return value;
    }
    case 4:
        return xcsr_;
    default:
        return 0;
    }
}

void ConsoleLine::write(std::uint16_t address, std::uint16_t value)
{
    switch (address & 6) {
    case 0: {
        const bool was = (rcsr_ & csr_ie) && rx_done();
        rcsr_ = static_cast<std::uint16_t>((rcsr_ & ~rcsr_writable) | (value & rcsr_writable));
        update_rx_interrupt(was);
        return;
    }
    case 4: {
        const bool was = (xcsr_ & csr_ie) && tx_ready();
        xcsr_ = static_cast<std::uint16_t>((xcsr_ & ~xcsr_writable) | (value & xcsr_writable));
        update_tx_interrupt(was);
        return;
    }
    case 6: {
        // A single-buffered transmitter: a character written before the last
        // one has gone out replaces it, as on the DL11.
        const bool was = (xcsr_ & csr_ie) && tx_ready();
        shift_ = {static_cast<std::uint8_t>(value & 0377), sender_, run_};
        shifting_ = true;
        xcsr_ &= ~csr_done;
        tx_done_at_ = paced_ ? clock_() + line_char_ns : 0;
        if (!paced_) {
            finish_transmit();
        }
        update_tx_interrupt(was);
        return;
    }
    default:
        return; // rbuf ignores writes
    }
}

void ConsoleLine::write_byte(std::uint16_t address, std::uint8_t value)
{
    // The registers' upper bytes hold nothing writable.
    if (address & 1) {
        return;
    }
    write(address, static_cast<std::uint16_t>((read_for_merge(address) & 0177400) | value));
}

std::uint16_t ConsoleLine::read_for_merge(std::uint16_t address) const
{
    switch (address & 6) {
    case 0:
        return rcsr_;
    case 4:
        return xcsr_;
    default:
        return 0;
    }
}

void ConsoleLine::reset()
{
    const bool rx_was = (rcsr_ & csr_ie) && rx_done();
    const bool tx_was = (xcsr_ & csr_ie) && tx_ready();
    rcsr_ &= ~csr_ie;
    xcsr_ = shifting_ ? 0 : csr_done;
    update_rx_interrupt(rx_was);
    update_tx_interrupt(tx_was);
}

void ConsoleLine::host_send(std::uint8_t byte)
{
    // A character is on the wire for ten bit times, and the host's bytes follow
    // one another on it.
    if (paced_) {
        rx_last_ = std::max(rx_last_, clock_()) + line_char_ns;
    }
    host_in_.push_back({byte, rx_last_});
}

std::uint64_t ConsoleLine::next_event() const
{
    std::uint64_t next = shifting_ ? tx_done_at_ : never;
    if (!host_in_.empty()) {
        const std::uint64_t arrival = paced_ ? host_in_.front().arrives_at : (rx_done() ? never : 0);
        next = std::min(next, arrival);
    }
    return next;
}

void ConsoleLine::advance(std::uint64_t now)
{
    if (shifting_ && tx_done_at_ <= now) {
        finish_transmit();
    }
    while (!host_in_.empty() && (paced_ ? host_in_.front().arrives_at <= now : !rx_done())) {
        deliver_input();
    }
}

void ConsoleLine::deliver_input()
{
    const bool was = (rcsr_ & csr_ie) && rx_done();
    std::uint16_t overrun = 0;
    if (rx_done()) {
        overrun = rbuf_error | rbuf_overrun;
        ++overruns_;
    }
    rbuf_ = static_cast<std::uint16_t>(host_in_.front().byte | overrun);
    host_in_.pop_front();
    rcsr_ |= csr_done;
    update_rx_interrupt(was);
}

void ConsoleLine::finish_transmit()
{
    const bool was = (xcsr_ & csr_ie) && tx_ready();
    sent_.push_back(shift_);
    shifting_ = false;
    tx_done_at_ = never;
    xcsr_ |= csr_done;
    update_tx_interrupt(was);
}

// The request is raised on the rising edge of DONE-and-IE and withdrawn when
// either falls; once the processor has taken it, it is gone.
void ConsoleLine::update_rx_interrupt(bool was)
{
    const bool is = (rcsr_ & csr_ie) && rx_done();
    if (cpu_ && is != was) {
        if (is) {
            cpu_->request_interrupt(console_rx_vector, console_priority);
        } else {
            cpu_->cancel_interrupt(console_rx_vector);
        }
    }
}

void ConsoleLine::update_tx_interrupt(bool was)
{
    const bool is = (xcsr_ & csr_ie) && tx_ready();
    if (cpu_ && is != was) {
        if (is) {
            cpu_->request_interrupt(console_tx_vector, console_priority);
        } else {
            cpu_->cancel_interrupt(console_tx_vector);
        }
    }
}

} // namespace sim
