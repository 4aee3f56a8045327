// The МС1201 board as the processor sees it: a sim::Bus.
//
//   000000-017777  bank 0: RAM block 0
//   020000-157777  banks 1-6: 8 KB windows; what answers in each is the
//                  configuration's slot for the bank and its selected page
//   160000-177777  I/O page:
//     173000-173037  setpoint block, 16 words
//     177560-177567  console serial interface
//     177770         page-select register of banks 5 and 6
//     177772         page-select register of banks 0-4
//                    everything else: bus time-out
//
// A configuration record has 41 slot bytes: bank 0; banks 1 and 2, pages 0-3;
// banks 3 to 6, pages 0-7. 0x00-0x0F names a RAM block, 0x10-0x1F a ROM chip
// (the low four bits). ROM ignores writes.
#pragma once

#include "device/board_facts.h"
#include "sim/bus.h"
#include "sim/console_line.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sim {

inline constexpr int config_slots = 41;
inline constexpr std::uint16_t io_page = 0160000;

using ConfigRecord = std::array<std::uint8_t, config_slots>;

// What the board holds when it is switched on.
struct BoardContents {
    ConfigRecord config{};
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(device::chip_count * device::chip_size, 0xFF);
    std::array<std::uint16_t, device::setpoint_words> setpoints{};
};

// The slot byte that answers in `bank` (0-6) with page register value `page`.
std::uint8_t slot_for(const ConfigRecord &config, int bank, unsigned page);

class Board final : public Bus {
public:
    Board(const BoardContents &contents, std::function<std::uint64_t()> clock);

    bool read_word(std::uint16_t address, std::uint16_t &value) override;
    bool write_word(std::uint16_t address, std::uint16_t value) override;
    bool read_byte(std::uint16_t address, std::uint8_t &value) override;
    bool write_byte(std::uint16_t address, std::uint8_t value) override;
    void reset() override;

    // The ROM chip that answers at `address` through the selected pages, or -1.
    int rom_chip_at(std::uint16_t address) const;

    // Word writes to the setpoint block since the board was switched on.
    std::uint64_t setpoint_writes() const { return setpoint_writes_; }

    ConsoleLine &console() { return console_; }
    const ConsoleLine &console() const { return console_; }
    const std::uint8_t *rom_chip(int chip) const
    {
        return &rom_[static_cast<std::size_t>(chip) * device::chip_size];
    }
    // Every RAM block, block 0 (bank 0's) first, as the processor left it.
    const std::vector<std::uint8_t> &ram() const { return ram_; }

private:
    struct Window {
        std::uint8_t *memory;
        bool writable;
    };
    Window window(std::uint16_t address);
    void map_banks();
    // The page that `bank` shows: its page register's value.
    unsigned page_of(int bank) const;
    std::uint16_t *io_register(std::uint16_t address);

    ConfigRecord config_;
    std::vector<std::uint8_t> rom_;
    std::vector<std::uint8_t> ram_; // 16 blocks of 8 KB
    std::array<std::uint16_t, device::setpoint_words> setpoints_;
    std::uint16_t page_lo_ = 0;
    std::uint16_t page_hi_ = 0;
    std::uint64_t setpoint_writes_ = 0;
    ConsoleLine console_;
};

} // namespace sim
