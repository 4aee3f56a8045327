// The one narrow seam between the transfer engine and whatever stands for the
// board's console line: the real serial port, a pseudo-terminal, the simulated
// board in the tool's own process, or a test's scripted board.
#pragma once

#include <cstdint>

namespace serial {

// The most one read hands over: what a poll tick takes from the line at once.
inline constexpr int read_chunk = 1024;

class ByteLink {
public:
    virtual ~ByteLink() = default;

    virtual bool is_open() const = 0;

    // Never waits: hands over what has already arrived, in order, every value
    // 0..255 unchanged, at most `max` bytes. A closed or failed link gives 0.
    virtual int read(std::uint8_t *buffer, int max) = 0;

    // One byte, no time-out. On a closed link the byte goes nowhere.
    virtual void write_byte(std::uint8_t byte) = 0;
};

} // namespace serial
