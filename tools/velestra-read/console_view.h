// The reader's side of the transfer engine: no screen, no map, no boxes. The progress goes to
// standard error; each chip and setpoint half that the engine finishes is said there. How
// each read went the store says (device::DeviceStore::chip_state, its read records); the
// engine's own boxes are not repeated, for the run's outcome is said once, at its end, in the
// reader's words. A check against an image names each chip as the check decides it, or finds
// it differs.
#pragma once

#include "device/device_store.h"
#include "odt/transfer_view.h"
#include "progress_line.h"

#include <array>

namespace odt {
class TransferEngine;
} // namespace odt

class ConsoleView final : public odt::TransferView {
public:
    ConsoleView(ProgressLine &progress, const device::DeviceStore &store);
    ConsoleView(const ConsoleView &) = delete;
    ConsoleView &operator=(const ConsoleView &) = delete;

    // The engine whose target and slot say what a capture was of; set once it exists.
    void follow(const odt::TransferEngine &engine) { engine_ = &engine; }
    void put_to_screen(const std::uint8_t *, int) override { }
    void set_status_panel(int, const QString &) override { }
    void set_wait_cursor() override { }
    void set_default_cursor() override { }
    void refresh_map() override;
    void refresh_setpoints() override;
    void message_box(const QString &, const QString &) override { }
    void show_progress(const odt::TransferProgress &progress) override;
    void show_message(const QString &text) override;

private:
    bool chip_target() const;
    void say_image_checks();

    ProgressLine &progress_;
    const device::DeviceStore &store_;
    const odt::TransferEngine *engine_ = nullptr;
    // The chips already said, each once.
    std::array<bool, device::chip_count> told_{};
    // What a check against an image was last said to have found of each chip.
    std::array<device::ImageMatch, device::chip_count> image_said_{};
};
