#include "image/image_diff.h"

#include "device/chip_place.h"
#include "device/octal_word.h"

#include <algorithm>
#include <bit>

namespace image {

namespace {

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void count_bytes(std::uint8_t a, std::uint8_t b, BlockDiff &diff)
{
    if (a == b)
        return;
    ++diff.differing_bytes;
    const unsigned changed = a ^ b;
    diff.bits_cleared += std::popcount(changed & a);
    diff.bits_set += std::popcount(changed & b);
    if (std::popcount(changed) > 1)
        diff.one_bit_per_byte = false;
}

} // namespace

BlockDiff diff_block(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::uint16_t base)
{
    BlockDiff diff;
    diff.base = base;
    for (std::size_t at = 0; at + 1 < a.size() && at + 1 < b.size(); at += 2) {
        const std::uint16_t was = word_at(a, at);
        const std::uint16_t now = word_at(b, at);
        if (was == now)
            continue;
        count_bytes(a[at], b[at], diff);
        count_bytes(a[at + 1], b[at + 1], diff);
        const auto address = static_cast<std::uint16_t>(base + at);
        if (!diff.ranges.empty() && diff.ranges.back().last + 2 == address)
            diff.ranges.back().last = address;
        else
            diff.ranges.push_back({address, address});
        if (diff.first_changes.size() < listed_changes)
            diff.first_changes.push_back({address, was, now});
    }
    return diff;
}

BitDrift faded_bits(const BlockDiff &diff)
{
    if (diff.equal() || !diff.one_bit_per_byte || diff.bits_cleared + diff.bits_set > faded_bits_max)
        return BitDrift::none;
    if (diff.bits_set == 0)
        return BitDrift::ones_to_zeros;
    if (diff.bits_cleared == 0)
        return BitDrift::zeros_to_ones;
    return BitDrift::none;
}

bool ImageDiff::equal() const
{
    return configuration_a == configuration_b && setpoints.equal()
        && std::all_of(chips.begin(), chips.end(), [](const ChipDiff &c) { return c.diff.equal(); });
}

ImageDiff diff_images(const ImageContents &a, const ImageContents &b)
{
    ImageDiff diff;
    diff.configuration_a = a.header[0];
    diff.configuration_b = b.header[0];
    for (int c = 0; c < device::chip_count; ++c) {
        ChipDiff &chip = diff.chips[c];
        chip.chip = c;
        chip.place = device::chip_place(diff.configuration_a, c);
        if (!chip.place)
            chip.place = device::chip_place(diff.configuration_b, c);
        chip.diff = diff_block(a.chip(c), b.chip(c), chip.place ? device::bank_window(chip.place->bank) : 0);
    }
    diff.setpoints = diff_block(a.setpoints, b.setpoints, device::setpoint_base);
    return diff;
}

QString word_range_text(const WordRange &range)
{
    const QString first = device::octal_word_text(range.first);
    return range.first == range.last ? first : first + u'-' + device::octal_word_text(range.last);
}

} // namespace image
