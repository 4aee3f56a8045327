#include "app/window_transfer_view.h"

#include "app/main.h"
#include "app/status_bar.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace app {

WindowTransferView::WindowTransferView(TForm1 &form)
    : form_(form)
{
}

WindowTransferView::~WindowTransferView()
{
    set_default_cursor();
}

void WindowTransferView::put_to_screen(const std::uint8_t *bytes, int count)
{
    form_.put_to_screen(bytes, count);
}

void WindowTransferView::set_status_panel(int panel, const QString &text)
{
    form_.StatusBar1->set_text(panel, text);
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
    form_.TabSheet1->refresh();
}

void WindowTransferView::refresh_setpoints()
{
    form_.TabSheet2->refresh();
}

void WindowTransferView::message_box(const QString &text, const QString &caption)
{
    // The engine has reset its state before this: poll ticks that run while
    // the box is open see the terminal.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, &form_);
    box.exec();
}

} // namespace app
