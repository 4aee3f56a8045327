// What the transfer engine asks of the main window. The window implements it
// over its widgets; a test implements it with a recorder.
#pragma once

#include "odt/transfer_progress.h"

#include <QString>

#include <cstdint>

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

    // Redraws the memory map of the selected configuration from the store.
    virtual void refresh_map() = 0;

    // Rewrites the setpoint view from the store.
    virtual void refresh_setpoints() = 0;

    // A box with an OK button, which must not hold up the ticks: it returns at
    // once, and ticks go on while the box is open. The engine has finished its
    // state change before it calls this.
    virtual void message_box(const QString &text, const QString &caption) = 0;

    // A capture ended, whole or cut short: `bytes` came from the line as data, not
    // as text, for `source`, in the session log's words ("банк 2, страница 0", "уставки 173000-173016").
    virtual void capture_ended([[maybe_unused]] int bytes, [[maybe_unused]] const QString &source) { }

    // How far the transfer has come, after every tick and every command; a
    // progress of Kind::none when nothing runs.
    virtual void show_progress([[maybe_unused]] const TransferProgress &progress) { }

    // The board went on sending after a transfer ended early: `bytes` were
    // dropped until the line fell quiet, as data, not text.
    virtual void bytes_dropped([[maybe_unused]] int bytes) { }

    // A word for the operator on the status line, beside the panels.
    virtual void show_message(const QString &text) = 0;
};

} // namespace odt
