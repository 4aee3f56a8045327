#include "sim/board_driver.h"

#include <algorithm>

namespace sim {

BoardDriver::BoardDriver(const BoardOptions &options)
    : machine_(std::make_unique<Machine>(options.contents, options.dialect, options.paced))
    , faults_(options.faults)
    , random_(options.faults.seed * 0x9E3779B97F4A7C15u + 1)
{
    for (const KeyFault &key : faults_.keys) {
        key_texts_seen_.push_back(0);
        keys_since_.push_back(key.after.empty() ? 0 : -1);
    }
}

void BoardDriver::host_write(std::span<const std::uint8_t> bytes)
{
    {
        const std::lock_guard lock(host_input_mutex_);
        host_input_.count += bytes.size();
        host_input_.last.append(bytes.begin(), bytes.end());
        if (host_input_.last.size() > host_input_kept) {
            host_input_.last.erase(0, host_input_.last.size() - host_input_kept);
        }
    }
    for (const std::uint8_t byte : bytes) {
        if (const std::optional<std::uint8_t> key = typed(byte)) {
            machine_->host_send(*key);
        }
    }
}

void BoardDriver::host_write(std::string_view bytes)
{
    host_write(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

HostInput BoardDriver::host_input() const
{
    const std::lock_guard lock(host_input_mutex_);
    return host_input_;
}

std::optional<std::uint8_t> BoardDriver::typed(std::uint8_t key)
{
    if (faults_.keys.empty()) {
        return key;
    }
    std::optional<std::uint8_t> gets = key;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < faults_.keys.size(); ++i) {
        if (keys_since_[i] >= 0 && ++keys_since_[i] == faults_.keys[i].nth) {
            if (faults_.keys[i].mutes) {
                key_mutes_ = true;
            } else {
                gets = faults_.keys[i].becomes;
            }
        }
        longest = std::max(longest, faults_.keys[i].after.size());
    }
    typed_tail_ += static_cast<char>(key & 0177);
    if (typed_tail_.size() > longest) {
        typed_tail_.erase(0, typed_tail_.size() - longest);
    }
    for (std::size_t i = 0; i < faults_.keys.size(); ++i) {
        const std::string &after = faults_.keys[i].after;
        if (keys_since_[i] < 0 && !after.empty() && typed_tail_.ends_with(after)
            && ++key_texts_seen_[i] == faults_.keys[i].occurrence) {
            keys_since_[i] = 0;
        }
    }
    return gets;
}

void BoardDriver::run_until_idle(std::uint64_t limit_ns)
{
    const std::uint64_t limit = machine_->now() + limit_ns;
    while (!machine_->idle() && machine_->now() < limit) {
        const std::uint64_t wake = machine_->next_wake();
        machine_->run_until(std::min(limit, std::max(wake, machine_->now() + line_char_ns)));
    }
}

// xorshift64*: the same faults on every platform for the same seed.
bool BoardDriver::chance(double fraction)
{
    if (fraction <= 0) {
        return false;
    }
    random_ ^= random_ >> 12;
    random_ ^= random_ << 25;
    random_ ^= random_ >> 27;
    const std::uint64_t draw = (random_ * 0x2545F4914F6CDD1Du) >> 11;
    return static_cast<double>(draw) < fraction * static_cast<double>(1ull << 53);
}

bool BoardDriver::faulted_run(std::uint32_t run) const
{
    return (faults_.run == 0 || run == faults_.run)
        && (faults_.chip < 0 || machine_->run_chip(run) == faults_.chip);
}

void BoardDriver::on_the_line(const LineByte &b, std::vector<std::uint8_t> &out)
{
    if (b.sender == Sender::program && faults_.silent_after >= 0 && program_bytes_ >= faults_.silent_after) {
        silent_ = true;
    }
    if (silent_ || muted()) {
        return;
    }
    if (b.sender == Sender::console) {
        // The console prints 0x50 only as the echo of "P".
        if (!faults_.no_marker || b.byte != 0x50) {
            out.push_back(b.byte);
        }
        return;
    }
    ++program_bytes_;
    if (b.run != output_run_) {
        output_run_ = b.run;
        output_byte_ = 0;
    }
    const std::uint64_t at = output_byte_++;
    if (!faulted_run(b.run)) {
        out.push_back(b.byte);
        return;
    }
    if (chance(faults_.drop_fraction)) {
        return;
    }
    std::uint8_t byte = faults_.zeroed.holds(at) ? 0 : b.byte;
    if (chance(faults_.flip_fraction)) {
        byte ^= static_cast<std::uint8_t>(1u << (random_ % 8));
    }
    out.push_back(byte);
    if (faults_.doubled.holds(at)) {
        out.push_back(byte);
    }
}

// The mute starts when the board's output is next looked at after the write,
// or after the key: the answer to the keystroke that made the write, or to the
// key, is lost with it.
bool BoardDriver::muted()
{
    const auto writes = static_cast<std::int64_t>(machine_->board().setpoint_writes());
    const bool written = faults_.mute_at_setpoint_write >= 0 && writes >= faults_.mute_at_setpoint_write;
    if (!written && !key_mutes_) {
        return false;
    }
    if (!muted_) {
        muted_ = true;
        mute_until_ = faults_.mute_ns == 0 ? UINT64_MAX : machine_->now() + faults_.mute_ns;
    }
    return machine_->now() < mute_until_;
}

void BoardDriver::read(std::vector<std::uint8_t> &out)
{
    std::vector<LineByte> &sent = machine_->board().console().sent();
    for (const LineByte &b : sent) {
        on_the_line(b, out);
    }
    sent.clear();
}

std::string BoardDriver::take_output()
{
    std::vector<std::uint8_t> bytes;
    read(bytes);
    return {bytes.begin(), bytes.end()};
}

} // namespace sim
