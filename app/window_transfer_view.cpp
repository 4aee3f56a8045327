#include "app/window_transfer_view.h"

#include "app/main_window.h"
#include "app/status_bar.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QToolButton>

namespace app {

WindowTransferView::WindowTransferView(MainWindow &window)
    : window_(window)
{
}

WindowTransferView::~WindowTransferView()
{
    set_default_cursor();
}

void WindowTransferView::put_to_screen(const std::uint8_t *bytes, int count)
{
    window_.put_to_screen(bytes, count);
}

void WindowTransferView::set_status_panel(int panel, const QString &text)
{
    window_.status_bar()->set_text(panel, text);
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
    window_.mem_map_view()->refresh();
}

void WindowTransferView::refresh_setpoints()
{
    if (window_.holds_field_edits())
        return;
    window_.setpoint_view()->refresh();
}

// Opened, not run: the tick that raised it returns at once, and the board's
// bytes go on reaching the screen while the box waits for its OK. The engine
// has reset its state before this, so those ticks see the terminal.
void WindowTransferView::message_box(const QString &text, const QString &caption)
{
    auto *box = new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void WindowTransferView::capture_ended(int bytes, const QString &source)
{
    window_.session_log().captured(bytes, source);
}

void WindowTransferView::show_progress(const odt::TransferProgress &progress)
{
    window_.status_bar()->show_progress(odt::progress_text(progress), progress.percent);
    window_.cancel_button()->setEnabled(progress.running());
}

void WindowTransferView::bytes_dropped(int bytes)
{
    window_.session_log().dropped(bytes);
}

} // namespace app
