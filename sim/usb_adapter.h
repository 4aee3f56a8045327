// The receive side of a USB serial adapter between the board's line and the
// host. The adapter does not pass each byte on as it comes off the wire: it
// gathers them and hands them to the host in one USB packet when its latency
// timer runs out (1 to 16 ms on common adapters, restarted with every packet)
// or when a packet's 62 bytes of payload are full. So a host sees the board's
// steady 1 ms stream as bursts with quiet gaps of up to the latency between
// them, in the middle of an answer.
//
// Time is the simulated board's, in ns. A latency of 0 is a line without an
// adapter: every byte is handed over at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

inline constexpr std::size_t usb_packet_payload = 62;

class UsbAdapter {
public:
    explicit UsbAdapter(std::uint64_t latency_ns = 0);

    // Bytes off the wire at `now`.
    void take(std::span<const std::uint8_t> bytes, std::uint64_t now);
    // Appends to `out` what the adapter hands to the host by `now`.
    void hand_over(std::uint64_t now, std::vector<std::uint8_t> &out);
    // When the adapter next hands something over, or `never` while it holds nothing.
    std::uint64_t next_hand_over() const;

private:
    void send_packet(std::size_t count, std::uint64_t now, std::vector<std::uint8_t> &out);

    std::uint64_t latency_;
    std::vector<std::uint8_t> held_;
    std::uint64_t timer_start_ = 0; // the latency timer runs from here
};

} // namespace sim
