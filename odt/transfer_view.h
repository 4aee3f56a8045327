// What the transfer engine asks of the main window. The window implements it
// over its widgets; a test implements it with a recorder.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace odt {

class TransferView {
public:
    virtual ~TransferView() = default;

    // Shows received bytes on the terminal screen.
    virtual void put_to_screen(const std::uint8_t *bytes, int count) = 0;

    // Status bar panel 1 (bank and page being read) or 2 (progress).
    virtual void set_status_panel(int panel, const QString &text) = 0;

    // The application-wide mouse cursor: the latest call wins, calls do not nest.
    virtual void set_wait_cursor() = 0;
    virtual void set_default_cursor() = 0;

    // Redraws the memory map for the configuration selected in ComboBox5.
    virtual void show_mem_config() = 0;

    // Refreshes the setpoint view.
    virtual void TabSheet2Show() = 0;

    // A modal box with an OK button. Poll ticks may go on while it is open:
    // the engine has finished its state change before it calls this.
    virtual void message_box(const QString &text, const QString &caption) = 0;

    // The tag of the memory map cell in slot bank * 8 + page (0..55), or no
    // value for a slot without a cell. A ROM cell's tag is chip + bank * 256 +
    // page * 65536; every other cell's is 0.
    virtual std::optional<std::int32_t> cell_tag(int slot) const = 0;
};

} // namespace odt
