// The window's side of the transfer engine: the terminal screen, status panels
// 1 and 2, the application-wide wait cursor, the memory map, the setpoint view,
// the time-out box, the progress line with its bar and "Прервать", and the
// session log's capture notes.
#pragma once

#include "odt/transfer_view.h"

#include <functional>

class QToolButton;
class QWidget;

namespace device {
class MemMapView;
class SetpointView;
} // namespace device

namespace terminal {
class Screen;
class SessionLog;
} // namespace terminal

namespace app {

class StatusBar;
class TerminalView;

// What the transfer is shown on; the boxes open over `window`.
struct TransferWidgets {
    QWidget &window;
    terminal::Screen &screen;
    TerminalView &terminal_view;
    terminal::SessionLog &session_log;
    StatusBar &status_bar;
    device::MemMapView &map;
    device::SetpointView &setpoints;
    QToolButton &cancel_button;
};

class WindowTransferView final : public odt::TransferView {
public:
    // `holds_field_edits`: whether the setpoint fields hold words that the
    // operator typed and a refresh must leave alone. `transfer_ended`: a transfer
    // is over, however it ended, with the last progress it showed.
    using TransferEnded = std::function<void(const odt::TransferProgress &last)>;
    WindowTransferView(const TransferWidgets &widgets, std::function<bool()> holds_field_edits,
        TransferEnded transfer_ended);
    // A window that goes while a transfer runs leaves no hourglass behind.
    ~WindowTransferView() override;
    WindowTransferView(const WindowTransferView &) = delete;
    WindowTransferView &operator=(const WindowTransferView &) = delete;

    void put_to_screen(const std::uint8_t *bytes, int count) override;
    void set_status_panel(int panel, const QString &text) override;
    void set_wait_cursor() override;
    void set_default_cursor() override;
    void refresh_map() override;
    void refresh_setpoints() override;
    void message_box(const QString &text, const QString &caption) override;
    void capture_ended(int bytes, const QString &source) override;
    void show_progress(const odt::TransferProgress &progress) override;
    void bytes_dropped(int bytes) override;
    void show_message(const QString &text) override;

private:
    TransferWidgets widgets_;
    std::function<bool()> holds_field_edits_;
    TransferEnded transfer_ended_;
    odt::TransferProgress last_running_;
    // Whether our wait cursor is on the application's override stack: the
    // operations and the engine set and reset it without pairing their calls.
    bool waiting_ = false;
};

} // namespace app
