// How far the read of one chip or one setpoint half came. The transfer engine
// notes where a read begins (each attempt) and where it ends, on its own
// monotonic clock; the device store says from this, its loaded flags and the
// board's check what the part now is (DeviceStore::chip_state, setpoint_state).
// A read that began and never ended was cut short: by "Прервать", a lost port,
// a silent board, another configuration, or it is still under way. Why a failed
// part failed the store keeps beside its check (rom_failure, setpoint_failure).
#pragma once

#include <chrono>
#include <optional>

namespace device {

enum class ReadState {
    not_read,
    read, // plain: as it came, unchecked
    verified, // the board proved it
    failed, // read, but the board never proved it
    cut_short, // a read began and did not end
};

// A reading of the engine's monotonic clock.
using ReadTime = std::chrono::microseconds;

struct ReadRecord {
    bool began = false;
    bool ended = false;
    int attempts = 0; // reads begun, the re-reads of a verified read included
    std::optional<ReadTime> began_at; // of the first attempt, at the tick after it began
    std::optional<ReadTime> ended_at;

    // Attempt `attempt` (1: the first) begins; the first forgets the last read.
    void begin(int attempt);
    // The first tick after a read began gives it its start.
    void stamp(ReadTime now);
    void end(ReadTime at);
    // From the first attempt's start to the end; nothing before the read ended.
    std::optional<double> seconds() const;
};

} // namespace device
