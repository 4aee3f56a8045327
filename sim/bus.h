// What the simulated processor sees of the board: word and byte access by
// 16-bit address, and the RESET line. A false return is a bus time-out (no
// device answers the address); the processor turns it into a trap to 4.
#pragma once

#include <cstdint>

namespace sim {

class Bus {
public:
    virtual ~Bus();

    virtual bool read_word(std::uint16_t address, std::uint16_t &value) = 0; // address even
    virtual bool write_word(std::uint16_t address, std::uint16_t value) = 0; // address even
    virtual bool read_byte(std::uint16_t address, std::uint8_t &value) = 0;
    virtual bool write_byte(std::uint16_t address, std::uint8_t value) = 0;

    // The RESET instruction and power-up: every device back to its initial state.
    virtual void reset() = 0;
};

} // namespace sim
