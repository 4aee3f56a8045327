#include "app/window_restore_view.h"

#include "app/restore_dialog.h"
#include "app/status_bar.h"
#include "odt/poll_driver.h"

#include <QMessageBox>

namespace app {

WindowRestoreView::WindowRestoreView(QWidget &window, StatusBar &status_bar, odt::PollDriver &poll_driver)
    : window_(window)
    , status_bar_(status_bar)
    , poll_driver_(poll_driver)
{
}

// The deposits start from the dialog's answer, outside a tick: the driver hears of them.
void WindowRestoreView::ask_to_write(const odt::RestoreRows &rows)
{
    auto *dialog = new RestoreDialog(rows, source_note_, &window_);
    QObject::connect(dialog, &RestoreDialog::answered, &window_, [this](bool write) {
        restore_->answer(write);
        poll_driver_.wake();
    });
    dialog->open();
}

void WindowRestoreView::show_status(const QString &text)
{
    status_bar_.set_message(text, text);
}

void WindowRestoreView::show_failure(const QString &text)
{
    show_status(text.section(u'\n', 0, 0));
    auto *box = new QMessageBox(
        QMessageBox::Critical, QStringLiteral("Запись блока уставок"), text, QMessageBox::Ok, &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace app
