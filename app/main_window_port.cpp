// The window's port: the operator's choice, the port that goes away and comes back,
// and the port chooser kept up with the adapters present.
#include "app/main_window.h"

#include "app/network_port_dialog.h"
#include "app/port_lamp.h"
#include "app/status_bar.h"
#include "app/terminal_view.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "odt/poll_driver.h"
#include "odt/setpoint_restore.h"
#include "odt/transfer_engine.h"
#include "serial/port_messages.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace app {

namespace {

constexpr int port_speed = 9600;
// The chooser's last entry: not a port, but the question for a network serial server's.
const QString network_port_entry = QStringLiteral("Сетевой порт…");
const QString network_host_key = QStringLiteral("network_port/host");
const QString network_port_key = QStringLiteral("network_port/port");
constexpr int default_network_port = 4001;
// How long "Порт восстановлен" is news before panel 0 says only that the port is open.
constexpr int port_back_news_ms = 5000;
// How long the board's chatter from before the open is waited for and dropped.
constexpr int settle_ms = 10;

} // namespace

void MainWindow::open_selected_port()
{
    // A block half written would be left with the console in the middle of a word.
    if (restore_->busy()) {
        const QString reason
            = QStringLiteral("Идёт запись блока уставок: выбрать другой порт можно после её окончания.");
        status_bar_->set_message(reason, reason);
        show_port_names(chosen_port_);
        return;
    }
    // The operator's choice ends the wait for a lost port too.
    if (port_.is_open() || watch_.lost()) {
        // Nothing asynchronous is ever started on the port: there is nothing
        // to cancel before closing it.
        poll_driver_->stop();
        port_.close();
        status_bar_->clear();
        port_lamp_->set_fill(lamp_off);
        screen_.clear();
        terminal_view_->update();
    }
    watch_.forget();
    resume_offer_due_ = false;
    enable_reads(false);
    show_port_reason({});
    const QString name = port_chooser_->currentData().toString();
    chosen_port_ = name;
    if (name.isEmpty()) {
        status_bar_->set_text(0, QStringLiteral("Нет доступного порта"));
        return;
    }
    if (!port_.open(name, port_speed)) {
        status_bar_->set_text(0, QStringLiteral("Ошибка открытия порта"));
        // So the operator can tell a port in use from one he may not open.
        show_port_reason(serial::open_failure_message(port_.open_failure(), name, port_.error_string()));
        return;
    }
    start_port(name, QStringLiteral("Порт открыт"));
}

// The port `name` has opened: the ticks start and the operator sees it in panel 0.
void MainWindow::start_port(const QString &name, const QString &state)
{
    open_port_ = watch_.identify(name);
    show_port_reason({});
    port_.discard_pending(settle_ms);
    // What the board sent while a lost port was away is not the console's either:
    // a dump that ran on is dropped until the line has been quiet from now on.
    engine_->line_back();
    poll_driver_->start();
    status_bar_->set_text(0, state);
    port_lamp_->set_fill(lamp_on);
    enable_reads(true);
}

// What the operator should know of the port beyond panel 0: in the panel's tooltip
// and in the status bar's message line. An empty message clears both.
void MainWindow::show_port_reason(const serial::PortMessage &message)
{
    status_bar_->panel(0)->setToolTip(message.detail);
    status_bar_->set_message(message.line, message.detail);
}

void MainWindow::enable_reads(bool enabled)
{
    const QString reason = QStringLiteral("Порт не открыт: выберите порт под экраном");
    mem_map_view_->set_reads_enabled(enabled, reason);
    setpoint_view_->set_reads_enabled(enabled, reason);
}

void MainWindow::take_lost_port()
{
    // The port may have been closed, or another chosen, since it went.
    if (!port_.lost())
        return;
    poll_driver_->stop();
    port_.close();
    watch_.lose(open_port_);
    enable_reads(false);
    port_lamp_->set_fill(lamp_off);
    status_bar_->set_text(0, QStringLiteral("Порт потерян"));
    show_port_reason(serial::lost_port_message(open_port_.name));
    // Last: the time-out's box waits for the operator while the watch goes on looking.
    engine_->line_lost();
    restore_->tick();
}

void MainWindow::refresh_ports()
{
    watch_.look();
    const QString back = reopen_lost_port();
    show_port_names(back.isEmpty() ? port_chooser_->currentData().toString() : back);
}

// Returns the name under which the lost port opened again, or an empty text.
QString MainWindow::reopen_lost_port()
{
    const QString name = watch_.returned();
    if (name.isEmpty())
        return {};
    if (!port_.open(name, port_speed)) {
        // A device that has only just come may not be ready: the next look tries again.
        port_.close();
        return {};
    }
    watch_.forget();
    start_port(name, QStringLiteral("Порт восстановлен"));
    status_bar_->set_passing_text(
        0, QStringLiteral("Порт восстановлен"), QStringLiteral("Порт открыт"), port_back_news_ms);
    // The resume is offered once the line is quiet.
    resume_offer_due_ = true;
    return name;
}

// Asked after a tick that finds the line quiet, in a box that does not hold up
// the ticks; the answer counts only if nothing else was started meanwhile.
void MainWindow::offer_resume()
{
    if (!resume_offer_due_ || engine_->draining())
        return;
    resume_offer_due_ = false;
    if (!engine_->resumable())
        return;
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Считать матобеспечение"),
        QStringLiteral("Потеря порта прервала чтение матобеспечения. Продолжить с микросхемы, на которой "
                       "оно остановилось?"),
        QMessageBox::NoButton, this);
    QPushButton *resume = box->addButton(QStringLiteral("Продолжить чтение"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box->setDefaultButton(resume);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, resume](QAbstractButton *clicked) {
        if (clicked != resume || !port_.is_open() || read_refused())
            return;
        operation_started(engine_->resume_read_all());
    });
    box->open();
}

void MainWindow::choose_port(int index)
{
    if (port_chooser_->itemText(index) == network_port_entry)
        ask_network_port();
    else
        open_selected_port();
}

// The operator names a network serial server; it joins the ports always offered and opens.
// Cancelled, the chooser shows the port chosen before.
void MainWindow::ask_network_port()
{
    auto *dialog
        = new NetworkPortDialog(settings_.value(network_host_key, QStringLiteral("127.0.0.1")).toString(),
            settings_.value(network_port_key, default_network_port).toInt(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (result != QDialog::Accepted) {
            show_port_names(chosen_port_);
            return;
        }
        settings_.setValue(network_host_key, dialog->host());
        settings_.setValue(network_port_key, dialog->port());
        const QString name = dialog->port_name();
        if (!fixed_ports_.contains(name))
            fixed_ports_.append(name);
        show_port_names(name);
        open_selected_port();
    });
    dialog->open();
}

// Lists the ports present in the chooser with `chosen` selected, and "Сетевой порт…" last: each
// as the system describes it, with the port's name as its data; the chooser is touched only when
// something changed.
void MainWindow::show_port_names(const QString &chosen)
{
    const QString wanted = chosen == network_port_entry ? chosen_port_ : chosen;
    const QStringList names
        = serial::chooser_names(fixed_ports_, watch_.present(), wanted) + QStringList{network_port_entry};
    QStringList texts;
    for (const QString &name : names)
        texts.append(serial::chooser_text(watch_.identify(name)));
    bool same = port_chooser_->count() == names.size();
    for (int i = 0; same && i < port_chooser_->count(); ++i)
        same = port_chooser_->itemText(i) == texts[i] && port_chooser_->itemData(i).toString() == names[i];
    if (!same) {
        port_chooser_->setUpdatesEnabled(false);
        port_chooser_->clear();
        for (qsizetype i = 0; i < names.size(); ++i)
            port_chooser_->addItem(texts[i], names[i]);
        if (!sim_port_.isEmpty())
            port_chooser_->setItemData(0, QStringLiteral("Имитатор платы МС1201"), Qt::ToolTipRole);
        port_chooser_->setUpdatesEnabled(true);
    }
    const int index = static_cast<int>(names.indexOf(wanted));
    if (port_chooser_->currentIndex() != index)
        port_chooser_->setCurrentIndex(index);
    port_chooser_->fit_to_parent();
}

} // namespace app
