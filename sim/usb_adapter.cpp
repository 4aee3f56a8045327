#include "sim/usb_adapter.h"

#include "sim/console_line.h"

#include <algorithm>

namespace sim {

UsbAdapter::UsbAdapter(std::uint64_t latency_ns)
    : latency_(latency_ns)
{
}

void UsbAdapter::take(std::span<const std::uint8_t> bytes, std::uint64_t now)
{
    // The timer keeps running while the adapter has nothing to send: a byte that
    // comes into an empty buffer goes at the timer's next expiry, not a whole
    // latency later.
    if (held_.empty() && latency_ > 0 && now >= timer_start_ + latency_) {
        timer_start_ = now - (now - timer_start_) % latency_;
    }
    held_.insert(held_.end(), bytes.begin(), bytes.end());
}

void UsbAdapter::hand_over(std::uint64_t now, std::vector<std::uint8_t> &out)
{
    while (held_.size() >= usb_packet_payload) {
        send_packet(usb_packet_payload, now, out);
    }
    if (!held_.empty() && now >= next_hand_over()) {
        send_packet(held_.size(), now, out);
    }
}

std::uint64_t UsbAdapter::next_hand_over() const
{
    if (held_.empty()) {
        return never;
    }
    return held_.size() >= usb_packet_payload ? 0 : timer_start_ + latency_;
}

void UsbAdapter::send_packet(std::size_t count, std::uint64_t now, std::vector<std::uint8_t> &out)
{
    out.insert(out.end(), held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
    timer_start_ = now;
}

} // namespace sim
