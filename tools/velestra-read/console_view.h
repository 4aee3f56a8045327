// The reader's side of the transfer engine: no screen, no map, no boxes. The progress goes to
// standard error; each chip and setpoint half that the engine finishes is said there, and
// the reader keeps how many reads it took and how long, for the read report. Whether a chip
// was verified the store says (device::DeviceStore::rom_check); the engine's own boxes are
// not repeated, for the run's outcome is said once, at its end, in the reader's words.
#pragma once

#include "device/device_store.h"
#include "odt/transfer_view.h"
#include "progress_line.h"

#include <array>
#include <chrono>
#include <optional>

namespace odt {
class TransferEngine;
} // namespace odt

// What the board sent of one chip.
struct ChipRecord {
    int reads = 0; // captures of it that began, whole or cut short
    std::optional<double> seconds; // from its read's start until it was finished; none: not finished
};

class ConsoleView final : public odt::TransferView {
public:
    using Clock = std::chrono::steady_clock;

    ConsoleView(ProgressLine &progress, const device::DeviceStore &store);
    ConsoleView(const ConsoleView &) = delete;
    ConsoleView &operator=(const ConsoleView &) = delete;

    // The engine whose target and slot say what a capture was of; set once it exists.
    void follow(const odt::TransferEngine &engine) { engine_ = &engine; }
    // A command starts now: the time of its first chip counts from here.
    void command_started() { began_ = Clock::now(); }

    const ChipRecord &chip(int chip) const { return chips_[static_cast<std::size_t>(chip)]; }
    bool half_done(device::SetpointHalf half) const { return halves_done_[static_cast<std::size_t>(half)]; }

    void put_to_screen(const std::uint8_t *, int) override { }
    void set_status_panel(int, const QString &) override { }
    void set_wait_cursor() override { }
    void set_default_cursor() override { }
    void refresh_map() override;
    void refresh_setpoints() override;
    void message_box(const QString &, const QString &) override { }
    void capture_ended(int bytes, const QString &source) override;
    void show_progress(const odt::TransferProgress &progress) override;

private:
    bool chip_target() const;

    ProgressLine &progress_;
    const device::DeviceStore &store_;
    const odt::TransferEngine *engine_ = nullptr;
    Clock::time_point began_{};
    std::array<ChipRecord, device::chip_count> chips_{};
    std::array<bool, 2> halves_done_{};
};
