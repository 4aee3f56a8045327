// What the simulated processor sees of the board: word and byte access by
// 16-bit address, and the RESET line. A false return is a bus time-out (no
// device answers the address); the processor turns it into a trap to 4.
//
// Plain memory may also be handed to the processor as direct pointers, one
// per page, so that the common case costs no virtual call. A page with a
// pointer is never seen by read_word/read_byte (read pointer) or
// write_word/write_byte (write pointer); ROM maps its read pointer only, so
// writes still reach the board. Memory behind the pointers is in PDP-11 byte
// order: the low byte of a word at the even address.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

class Bus {
public:
    static constexpr unsigned page_bits = 9; // 512-byte pages
    static constexpr unsigned page_size = 1u << page_bits;
    static constexpr unsigned page_count = 0x10000u >> page_bits;

    virtual ~Bus();

    virtual bool read_word(std::uint16_t address, std::uint16_t &value) = 0; // address even
    virtual bool write_word(std::uint16_t address, std::uint16_t value) = 0; // address even
    virtual bool read_byte(std::uint16_t address, std::uint8_t &value) = 0;
    virtual bool write_byte(std::uint16_t address, std::uint8_t value) = 0;

    // The RESET instruction and power-up: every device back to its initial state.
    virtual void reset() = 0;

    const std::uint8_t *read_page(std::uint16_t address) const { return read_pages_[address >> page_bits]; }
    std::uint8_t *write_page(std::uint16_t address) const { return write_pages_[address >> page_bits]; }

protected:
    // Maps [first, first + size) to memory starting at read/write (either may
    // be null for "through the virtual calls"); first and size whole pages.
    void map_pages(std::uint16_t first, std::uint32_t size, const std::uint8_t *read, std::uint8_t *write);
    void unmap_pages(std::uint16_t first, std::uint32_t size) { map_pages(first, size, nullptr, nullptr); }

private:
    std::array<const std::uint8_t *, page_count> read_pages_{};
    std::array<std::uint8_t *, page_count> write_pages_{};
};

} // namespace sim
