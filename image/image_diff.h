// Two reads of the same memory compared: two chips, or two full images chip by chip and their
// setpoint blocks. What differs is told as the board shows it: in words at board addresses.
//
// A block compares word by word (a word is the low byte at the even address and the high byte
// after it). A range is a run of consecutive differing words, given by the addresses of its
// first and its last word; the count is of differing bytes; the first few changes come with the
// word before and after.
//
// Faded bits ("похоже на стёртые биты"): at most faded_bits_max bits differ, every one of them
// the same way (all 1 -> 0, or all 0 -> 1) and each in a byte of its own. An EPROM that loses its
// charge, or got a little light, turns a cell here and there, all the same way; a patch, a chip
// of another firmware or a bad read changes whole bytes and words.
// The setpoint block is battery-backed RAM, where the pattern says nothing: it is not judged.
#pragma once

#include "device/device_store.h"
#include "device/mem_config.h"
#include "image/image_reader.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace image {

inline constexpr int listed_changes = 4;
inline constexpr int faded_bits_max = 16;

struct WordRange {
    std::uint16_t first; // board address of the first differing word
    std::uint16_t last; // and of the last one in the run; equal to first for a single word
};

// "173000" for one word, "173000-173016" for a run: board addresses in octal.
QString word_range_text(const WordRange &range);

struct WordChange {
    std::uint16_t address;
    std::uint16_t was;
    std::uint16_t now;
};

enum class BitDrift { none, ones_to_zeros, zeros_to_ones };

struct BlockDiff {
    std::uint16_t base = 0; // board address of the block's first byte
    std::vector<WordRange> ranges;
    int differing_bytes = 0;
    int bits_cleared = 0; // 1 in the first block, 0 in the second
    int bits_set = 0; // 0 in the first, 1 in the second
    bool one_bit_per_byte = true; // no differing byte differs in more than one bit
    std::vector<WordChange> first_changes; // at most listed_changes

    bool equal() const { return ranges.empty(); }
};

// `a` and `b` of the same even size, at board address `base`.
BlockDiff diff_block(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::uint16_t base);

// The way the bits went when the differences look like faded bits; none when they do not.
BitDrift faded_bits(const BlockDiff &diff);

struct ChipDiff {
    int chip = 0;
    // Where the first image's configuration (else the second's) puts the chip; with nothing,
    // the block's addresses are offsets in the chip.
    std::optional<device::BankPage> place;
    BlockDiff diff;
};

struct ImageDiff {
    int configuration_a = 0; // index, header word 0
    int configuration_b = 0;
    std::array<ChipDiff, device::chip_count> chips;
    BlockDiff setpoints;

    bool equal() const;
};

ImageDiff diff_images(const ImageContents &a, const ImageContents &b);

} // namespace image
