#include "device/device_store.h"

#include <algorithm>

namespace device {

void DeviceStore::reset_rom_state()
{
    rom_image.fill(0xFF);
    rom_checksum.fill(0xFFFF);
    rom_loaded.fill(0);
    rom_check.fill(Check::unchecked);
    rom_board_crc.fill(0xFFFF);
    rom_failure.fill(QString());
    rom_image_check.fill(ImageCheck{});
    chip_reads.fill({});
    saved_loaded.fill(0);
}

void DeviceStore::begin_chip_read(int c, int attempt)
{
    rom_loaded[c] = 0;
    rom_check[c] = Check::unchecked;
    rom_failure[c].clear();
    chip_reads[c].begin(attempt);
}

void DeviceStore::begin_setpoint_read(SetpointHalf half, int attempt)
{
    const auto h = static_cast<std::size_t>(half);
    setpoint_loaded[h] = 0;
    setpoint_check[h] = Check::unchecked;
    setpoint_failure[h].clear();
    setpoint_reads[h].begin(attempt);
}

void DeviceStore::stamp_reads(ReadTime now)
{
    for (ReadRecord &record : chip_reads)
        record.stamp(now);
    for (ReadRecord &record : setpoint_reads)
        record.stamp(now);
}

namespace {

ReadState state_of(bool loaded, Check check, const ReadRecord &record)
{
    if (check == Check::failed)
        return ReadState::failed;
    if (loaded)
        return check == Check::verified ? ReadState::verified : ReadState::read;
    return record.began ? ReadState::cut_short : ReadState::not_read;
}

} // namespace

ReadState DeviceStore::chip_state(int c) const
{
    return state_of(rom_loaded[c] != 0, rom_check[c], chip_reads[c]);
}

ReadState DeviceStore::setpoint_state(SetpointHalf half) const
{
    const auto h = static_cast<std::size_t>(half);
    return state_of(setpoint_loaded[h] != 0, setpoint_check[h], setpoint_reads[h]);
}

void DeviceStore::mark_saved()
{
    saved_image = rom_image;
    saved_loaded = rom_loaded;
    saved_setpoints = setpoint_block;
    saved_setpoints_loaded = setpoint_loaded;
}

bool DeviceStore::holds_unsaved_chips() const
{
    for (int c = 0; c < chip_count; ++c) {
        const auto saved = std::span(saved_image).subspan(static_cast<std::size_t>(c) * chip_size, chip_size);
        const auto now = chip(c);
        if (rom_loaded[c] && !(saved_loaded[c] && std::equal(now.begin(), now.end(), saved.begin())))
            return true;
    }
    return false;
}

bool DeviceStore::holds_unsaved_setpoints() const
{
    for (std::size_t h = 0; h < 2; ++h) {
        const auto saved = std::span(saved_setpoints).subspan(h * setpoint_half_bytes, setpoint_half_bytes);
        const auto now = std::span(setpoint_block).subspan(h * setpoint_half_bytes, setpoint_half_bytes);
        if (setpoint_loaded[h]
            && !(saved_setpoints_loaded[h] && std::equal(now.begin(), now.end(), saved.begin())))
            return true;
    }
    return false;
}

bool DeviceStore::any_chip_loaded() const
{
    return std::any_of(rom_loaded.begin(), rom_loaded.end(), [](std::uint8_t loaded) { return loaded != 0; });
}

std::span<std::uint8_t, chip_size> DeviceStore::chip(int c)
{
    return std::span<std::uint8_t, chip_size>(rom_image.data() + c * chip_size, chip_size);
}

std::span<const std::uint8_t, chip_size> DeviceStore::chip(int c) const
{
    return std::span<const std::uint8_t, chip_size>(rom_image.data() + c * chip_size, chip_size);
}

std::uint16_t DeviceStore::setpoint_word(int k) const
{
    return static_cast<std::uint16_t>(setpoint_block[2 * k] | setpoint_block[2 * k + 1] << 8);
}

std::uint16_t bank_checksum(std::span<const std::uint8_t> bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sum += static_cast<std::uint32_t>(bytes[i] | bytes[i + 1] << 8);
        if (sum > 0xFFFF)
            sum = (sum & 0xFFFF) + 1;
    }
    return static_cast<std::uint16_t>(sum);
}

QString oct_str(std::uint16_t value)
{
    QString text;
    bool started = false;
    for (int shift = 15; shift >= 0; shift -= 3) {
        const int digit = (value >> shift) & 7;
        if (digit != 0 || started || shift == 0) {
            text += QChar(u'0' + digit);
            started = true;
        }
    }
    return text;
}

} // namespace device
