// Shared by the tests and the benchmark of the check against a saved image: the image that a read
// of a board would have saved, as contents and as a full image file, and boards altered from it
// as service meets them: an EPROM that lost a few bits, a chip swapped for another.
#pragma once

#include "device/device_store.h"
#include "image/file_save.h"
#include "image/image_file.h"
#include "image/image_reader.h"
#include "sim/board.h"

#include <QString>

#include <bit>
#include <memory>
#include <span>
#include <vector>

namespace check_fixtures {

// What a full read of a board holding `contents` in configuration `index` saves.
inline std::unique_ptr<device::DeviceStore> store_of(const sim::BoardContents &contents, int index)
{
    auto store = std::make_unique<device::DeviceStore>();
    store->set_configuration(index);
    std::copy(contents.rom.begin(), contents.rom.end(), store->rom_image.begin());
    store->rom_loaded.fill(1);
    for (int k = 0; k < device::setpoint_words; ++k) {
        store->setpoint_block[static_cast<std::size_t>(2 * k)]
            = static_cast<std::uint8_t>(contents.setpoints[k]);
        store->setpoint_block[static_cast<std::size_t>(2 * k + 1)]
            = static_cast<std::uint8_t>(contents.setpoints[k] >> 8);
    }
    return store;
}

inline image::ImageContents image_of(const sim::BoardContents &contents, int index)
{
    const auto store = store_of(contents, index);
    const image::Bytes file = image::full_image(*store);
    return image::decode_image(file).contents;
}

// The full image file of it; false when it could not be written.
inline bool write_image(const QString &path, const sim::BoardContents &contents, int index)
{
    const auto store = store_of(contents, index);
    const image::Bytes file = image::full_image(*store);
    return image::write_file(path, file).ok();
}

inline std::span<std::uint8_t> chip_bytes(sim::BoardContents &contents, int chip)
{
    return std::span(contents.rom)
        .subspan(static_cast<std::size_t>(chip) * device::chip_size, device::chip_size);
}

// The lowest bit that is 1 in the byte at each of `offsets` in `chip` turns 0, as a fading EPROM
// loses it; the offsets must name bytes that are not 0.
inline void fade_bits(sim::BoardContents &contents, int chip, const std::vector<int> &offsets)
{
    for (const int offset : offsets) {
        std::uint8_t &byte = chip_bytes(contents, chip)[static_cast<std::size_t>(offset)];
        byte = static_cast<std::uint8_t>(byte & (byte - 1));
    }
}

// Chip `chip` holds what chip `other` holds: a chip of another firmware in its socket.
inline void swap_in(sim::BoardContents &contents, int chip, int other)
{
    const std::vector<std::uint8_t> copy(
        chip_bytes(contents, other).begin(), chip_bytes(contents, other).end());
    std::copy(copy.begin(), copy.end(), chip_bytes(contents, chip).begin());
}

// The bytes of `chip` that differ between two boards, counted one by one.
inline int differing_bytes(const sim::BoardContents &a, const sim::BoardContents &b, int chip)
{
    int count = 0;
    for (int i = 0; i < device::chip_size; ++i) {
        const auto at = static_cast<std::size_t>(chip * device::chip_size + i);
        count += a.rom[at] != b.rom[at] ? 1 : 0;
    }
    return count;
}

} // namespace check_fixtures
