#include "app/window_transfer_view.h"

#include "app/status_bar.h"
#include "app/terminal_view.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "terminal/screen.h"
#include "terminal/session_log.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QToolButton>

#include <utility>

namespace app {

WindowTransferView::WindowTransferView(
    const TransferWidgets &widgets, std::function<bool()> holds_field_edits, TransferEnded transfer_ended)
    : widgets_(widgets)
    , holds_field_edits_(std::move(holds_field_edits))
    , transfer_ended_(std::move(transfer_ended))
{
}

WindowTransferView::~WindowTransferView()
{
    set_default_cursor();
}

void WindowTransferView::put_to_screen(const std::uint8_t *bytes, int count)
{
    if (count <= 0)
        return;
    widgets_.screen.put_to_screen(bytes, count);
    widgets_.session_log.received(bytes, count);
    widgets_.terminal_view.update();
}

void WindowTransferView::set_status_panel(int panel, const QString &text)
{
    widgets_.status_bar.set_text(panel, text);
}

void WindowTransferView::set_wait_cursor()
{
    if (waiting_)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    waiting_ = true;
}

void WindowTransferView::set_default_cursor()
{
    if (!waiting_)
        return;
    QGuiApplication::restoreOverrideCursor();
    waiting_ = false;
}

void WindowTransferView::refresh_map()
{
    widgets_.map.refresh();
}

void WindowTransferView::refresh_setpoints()
{
    if (holds_field_edits_())
        return;
    widgets_.setpoints.refresh();
}

// Opened, not run: the tick that raised it returns at once, and the board's
// bytes go on reaching the screen while the box waits for its OK. The engine
// has reset its state before this, so those ticks see the terminal.
void WindowTransferView::message_box(const QString &text, const QString &caption)
{
    auto *box = new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, &widgets_.window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void WindowTransferView::capture_ended(int bytes, const QString &source)
{
    widgets_.session_log.captured(bytes, source);
}

void WindowTransferView::show_progress(const odt::TransferProgress &progress)
{
    widgets_.status_bar.show_progress(odt::progress_text(progress), progress.percent);
    widgets_.cancel_button.setEnabled(progress.running());
    if (progress.running()) {
        last_running_ = progress;
        return;
    }
    if (!last_running_.running())
        return;
    const odt::TransferProgress last = std::exchange(last_running_, {});
    if (transfer_ended_)
        transfer_ended_(last);
}

void WindowTransferView::bytes_dropped(int bytes)
{
    widgets_.session_log.dropped(bytes);
}

void WindowTransferView::show_message(const QString &text)
{
    widgets_.status_bar.set_message(text, text);
}

} // namespace app
