// Everything read from the board, and everything that goes into the full image
// file. The main window owns the program's store; the transfer engine fills it
// and the views show it.
#pragma once

#include "device/board_facts.h"
#include "device/read_record.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace device {

inline constexpr int header_words = 256;

// What the board's own check, sent with a verified read, said of what came:
// nothing (read plain), that it is the board's window and bytes, or not.
enum class Check : std::uint8_t { unchecked, verified, failed };

// What the last check of the board against a saved image found of a chip (odt/board_check.h):
// nothing yet; the board's chip is the image's (its CRC, window and page proven); it is not; or
// it could not be checked. A read of the chip begun anew forgets it: a finding belongs to the
// chip as it was compared.
enum class ImageMatch : std::uint8_t { unchecked, matches, differs, failed };

struct ImageCheck {
    ImageMatch match = ImageMatch::unchecked;
    QString reason; // failed: why; differs: why the chip could not be read in full, if it could not
};

struct DeviceStore {
    // Chip c at bytes c * chip_size .. (c + 1) * chip_size - 1, in board address order.
    std::array<std::uint8_t, chip_count * chip_size> rom_image{};
    std::array<std::uint16_t, chip_count> rom_checksum{};
    std::array<std::uint8_t, chip_count> rom_loaded{};
    // Of a loaded chip: its check, and the CRC that the board sent with it
    // (odt/board_crc.h). A failed chip, loaded or not (its read never came whole), says why.
    std::array<Check, chip_count> rom_check{};
    std::array<std::uint16_t, chip_count> rom_board_crc{};
    std::array<QString, chip_count> rom_failure{};
    // What the last check against an image found. A chip it found equal and did not read keeps
    // the image chip's checksum in rom_checksum: the board proved it holds those bytes.
    std::array<ImageCheck, chip_count> rom_image_check{};
    // The header of the last full image file made of the store: words 0 (the configuration), 16
    // and 255 are set when the image is made.
    std::array<std::uint16_t, header_words> image_header{};
    // The board's setpoint words, as captured: low byte of each word first.
    std::array<std::uint8_t, setpoint_words * 2> setpoint_block{};
    // The check of the last read of each half (SetpointHalf as index), and of a failed half why.
    std::array<Check, 2> setpoint_check{};
    std::array<QString, 2> setpoint_failure{};
    // Whether each half's last read came whole (SetpointHalf as index).
    std::array<std::uint8_t, 2> setpoint_loaded{};
    // How each chip's and each half's last read went (device/read_record.h).
    std::array<ReadRecord, chip_count> chip_reads{};
    std::array<ReadRecord, 2> setpoint_reads{};
    // The port the last read went through, as the window named it.
    QString read_port;
    // The chip images and loaded flags, the setpoint block and its halves' flags as the last full
    // image file holds them.
    std::array<std::uint8_t, chip_count * chip_size> saved_image{};
    std::array<std::uint8_t, chip_count> saved_loaded{};
    std::array<std::uint8_t, setpoint_words * 2> saved_setpoints{};
    std::array<std::uint8_t, 2> saved_setpoints_loaded{};

    DeviceStore() { reset_rom_state(); }

    // The memory configuration the chips were read in, index 0-21 (the chooser shows index + 1).
    int configuration() const { return configuration_; }
    void set_configuration(int index) { configuration_ = index; }

    // Forgets every chip: images to 0xFF, checksums to 0xFFFF, nothing loaded,
    // checked, begun or saved. The configuration, the header and the setpoints survive.
    void reset_rom_state();

    // A read of chip `c` or of setpoint half `half` begins its attempt `attempt` (1: the first):
    // not loaded, not checked, failed for no reason, until it ends.
    void begin_chip_read(int c, int attempt);
    void begin_setpoint_read(SetpointHalf half, int attempt);
    // The engine's tick at `now`: a read begun since the last tick starts its clock.
    void stamp_reads(ReadTime now);

    // What chip c and setpoint half `half` are now (device/read_record.h).
    ReadState chip_state(int c) const;
    ReadState setpoint_state(SetpointHalf half) const;

    // The full image file was written from the store as it is now.
    void mark_saved();
    // Whether a chip loaded now is not in the last full image file as it is now:
    // read since that save, it would be lost with the store.
    bool holds_unsaved_chips() const;
    // The same of the setpoint block: a half read since that save, or read again with other words.
    bool holds_unsaved_setpoints() const;
    bool any_chip_loaded() const;

    std::span<std::uint8_t, chip_size> chip(int c);
    std::span<const std::uint8_t, chip_size> chip(int c) const;
    std::uint16_t setpoint_word(int k) const;

private:
    int configuration_ = 0;
};

// 16-bit sum of little-endian words with end-around carry, folded after every
// addition: the same value the board's checksum program leaves in R0.
std::uint16_t bank_checksum(std::span<const std::uint8_t> bytes);

// A board word in octal without leading zeros, "0" to "177777".
QString oct_str(std::uint16_t value);

} // namespace device
