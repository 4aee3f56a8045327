#include "app/main_window.h"

#include "app/chip_viewer.h"
#include "app/floppy_icon.h"
#include "app/help_button.h"
#include "app/key_routing.h"
#include "app/port_lamp.h"
#include "app/russian_file_dialog.h"
#include "app/session_log_menu.h"
#include "app/status_bar.h"
#include "app/terminal_scaling.h"
#include "app/terminal_view.h"
#include "app/window_restore_view.h"
#include "app/window_shortcuts.h"
#include "app/window_transfer_view.h"
#include "device/device_store.h"
#include "device/doubtful_chips.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "odt/poll_driver.h"
#include "odt/setpoint_restore.h"
#include "odt/transfer_engine.h"
#include "serial/comport.h"
#include "sim/rom_source.h"
#include "sim/sim_host.h"
#include "terminal/key_table.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace app {

namespace {

constexpr int client_width = 792;
constexpr int client_height = 529;
constexpr int status_bar_height = 19;
constexpr int tool_side_width = 488;
constexpr int tool_bar_height = 41;
constexpr int port_bar_height = 41;
constexpr int port_watch_interval_ms = 1000;
// The setting "Быстрое чтение с проверкой", on unless the operator turned it off.
constexpr QLatin1String verified_reads_key("transfer/verified_reads");

QFont font_px(const QString &family, int pixels, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// A new log goes to the end of the file it names, so no question before an existing one.
QString choose_log_file(QWidget *parent)
{
    const QString proposed
        = QStringLiteral("velestra_%1.log").arg(QDate::currentDate().toString(Qt::ISODate));
    QFileDialog dialog(
        parent, QStringLiteral("Журнал сеанса"), proposed, QStringLiteral("Журнал (*.log *.txt)"));
    speak_russian(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// A save that worked says so: the file's name on the message line, its whole path in the tooltip.
void show_saved(StatusBar &status_bar, const QString &what, const QString &file_name)
{
    status_bar.set_message(what.arg(QFileInfo(file_name).fileName()), file_name);
}

QFrame *bordered_panel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    return panel;
}

} // namespace

MainWindow::MainWindow(const QStringList &arguments, serial::PortWatch::Lister lister)
    : options_(parse_command_line(arguments))
    , settings_(QStringLiteral("velestra"), QStringLiteral("velestra"))
    , watch_(std::move(lister))
    , choose_log_file_(choose_log_file)
    , ask_stop_log_(ask_stop_session_log)
    , save_prompts_(&dialog_prompts_)
    , restore_prompts_(&dialog_restore_prompts_)
    , check_prompts_(&dialog_check_prompts_)
{
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(QStringLiteral("Велестра"));
    QFont window_font = font_px(QStringLiteral("MS Sans Serif"), 11);
    // Where MS Sans Serif is missing, a face as narrow keeps the captions of the
    // memory map inside their boxes and the page numbers under their columns.
    window_font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    setFont(window_font);
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    resize(client_width, client_height);
    setMinimumSize(client_width, client_height);
    build_layout();
    transfer_view_ = std::make_unique<WindowTransferView>(
        TransferWidgets{*this, screen_, *terminal_view_, session_log_, *status_bar_, *mem_map_view_,
            *setpoint_view_, *cancel_button_},
        [this] { return holds_field_edits(); },
        [this](const odt::TransferProgress &last) { tell_doubtful_chips(last); });
    engine_ = std::make_unique<odt::TransferEngine>(line_, *transfer_view_, store_);
    poll_driver_ = new odt::PollDriver(port_, *engine_, this);
    poll_driver_->setObjectName(QStringLiteral("poll_driver"));
    restore_view_ = std::make_unique<WindowRestoreView>(*this, *status_bar_, *poll_driver_);
    restore_ = std::make_unique<odt::SetpointRestore>(*engine_, store_, *restore_view_);
    restore_view_->set_restore(*restore_);
    poll_driver_->set_after_tick([this] {
        restore_->tick();
        take_check_result();
        offer_resume();
    });
    verified_read_action_->setChecked(settings_.value(verified_reads_key, true).toBool());
    engine_->set_verified(verified_read_action_->isChecked());
    connect(verified_read_action_, &QAction::toggled, this, &MainWindow::set_verified_reads);
    session_log_.set_failure_handler([this] { report_log_failure(); });
    connect_operations();
    add_window_shortcuts(*this,
        {[this] { save_full_image(); }, [this] { terminal_view_->copy_selection(); },
            [this] { terminal_view_->copy_all(); }, [this] { close(); }});
    start_up();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    shut_down();
}

void MainWindow::build_layout()
{
    status_bar_ = new StatusBar(this);
    status_bar_->setObjectName(QStringLiteral("status_bar"));
    tool_side_ = bordered_panel(this);
    tool_side_->setObjectName(QStringLiteral("tool_side"));
    terminal_area_ = bordered_panel(this);
    terminal_area_->setObjectName(QStringLiteral("terminal_area"));
    terminal_area_->setMinimumWidth(304);
    terminal_area_->installEventFilter(this);
    build_tool_pages();
    build_terminal_area();

    port_watch_timer_ = new QTimer(this);
    port_watch_timer_->setObjectName(QStringLiteral("port_watch_timer"));
    port_watch_timer_->setInterval(port_watch_interval_ms);
    connect(port_watch_timer_, &QTimer::timeout, this, &MainWindow::refresh_ports);

    QResizeEvent initial(size(), size());
    resizeEvent(&initial);
}

void MainWindow::build_tool_pages()
{
    tool_bar_ = new QFrame(tool_side_);
    save_image_button_ = new QToolButton(tool_bar_);
    save_image_button_->setObjectName(QStringLiteral("save_image_button"));
    save_image_button_->setAutoRaise(true);
    save_image_button_->setGeometry(3, 4, 35, 33);
    save_image_button_->setIcon(floppy_icon());
    save_image_button_->setIconSize(QSize(24, 24));
    save_image_button_->setToolTip(QStringLiteral("Сохранить полный образ в файл (Ctrl+S)"));
    build_session_menu();
    build_settings_menu();
    build_cancel_button();
    auto *help = new HelpButton(tool_bar_);
    help->setGeometry(274, 4, 72, 33);

    tool_tabs_ = new QTabWidget(tool_side_);
    tool_tabs_->setObjectName(QStringLiteral("tool_tabs"));
    mem_map_view_ = new device::MemMapView(store_);
    mem_map_view_->setObjectName(QStringLiteral("mem_map_view"));
    setpoint_view_ = new device::SetpointView(store_);
    setpoint_view_->setObjectName(QStringLiteral("setpoint_view"));
    tool_tabs_->addTab(mem_map_view_, QStringLiteral("Математическое обеспечение"));
    tool_tabs_->addTab(setpoint_view_, QStringLiteral("Блок уставок"));
    tool_tabs_->setCurrentIndex(0);
}

void MainWindow::build_session_menu()
{
    session_button_ = add_menu_button(QStringLiteral("Сеанс"), QRect(41, 4, 64, 33));
    session_button_->setObjectName(QStringLiteral("session_button"));
    QMenu *menu = session_button_->menu();
    session_log_action_ = menu->addAction(QStringLiteral("Журнал сеанса…"));
    session_log_action_->setObjectName(QStringLiteral("session_log_action"));
    session_log_action_->setCheckable(true);
    connect(session_log_action_, &QAction::triggered, this, &MainWindow::toggle_session_log);
    menu->setToolTipsVisible(true);
    show_session_log_state(*session_log_action_, *session_button_, {});
    time_stamps_action_ = menu->addAction(QStringLiteral("Время в начале строк журнала"));
    time_stamps_action_->setObjectName(QStringLiteral("time_stamps_action"));
    time_stamps_action_->setCheckable(true);
    time_stamps_action_->setChecked(session_log_.time_stamps());
    connect(
        time_stamps_action_, &QAction::toggled, this, [this](bool on) { session_log_.set_time_stamps(on); });
}

void MainWindow::build_settings_menu()
{
    settings_button_ = add_menu_button(QStringLiteral("Настройки"), QRect(108, 4, 80, 33));
    settings_button_->setObjectName(QStringLiteral("settings_button"));
    verified_read_action_ = settings_button_->menu()->addAction(QStringLiteral("Быстрое чтение с проверкой"));
    verified_read_action_->setObjectName(QStringLiteral("verified_read_action"));
    verified_read_action_->setCheckable(true);
}

// A tool-bar button that opens its menu at once.
QToolButton *MainWindow::add_menu_button(const QString &text, const QRect &geometry)
{
    auto *button = new QToolButton(tool_bar_);
    button->setText(text);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setGeometry(geometry);
    button->setMenu(new QMenu(button));
    return button;
}

void MainWindow::build_cancel_button()
{
    cancel_button_ = new QToolButton(tool_bar_);
    cancel_button_->setObjectName(QStringLiteral("cancel_button"));
    cancel_button_->setText(QStringLiteral("Прервать"));
    cancel_button_->setAutoRaise(true);
    cancel_button_->setGeometry(191, 4, 80, 33);
    cancel_button_->setEnabled(false);
    connect(cancel_button_, &QToolButton::clicked, this, &MainWindow::cancel_transfer);
}

void MainWindow::build_terminal_area()
{
    bezel_ = new QFrame(terminal_area_);
    bezel_->setObjectName(QStringLiteral("bezel"));
    bezel_->setGeometry(1, 2, 299, 335);
    QPalette grey = bezel_->palette();
    grey.setColor(QPalette::Window, grey.color(QPalette::Disabled, QPalette::WindowText));
    bezel_->setPalette(grey);
    bezel_->setAutoFillBackground(true);

    bezel_caption_ = new QLabel(QStringLiteral("Электроника МС1201"), bezel_);
    bezel_caption_->setFont(font_px(QStringLiteral("Courier New"), 19, true, true));
    // Sized to its text, as a label is: the font that stands in for Courier
    // New need not fit the 198 x 22 it was laid out in.
    bezel_caption_->move(11, 7);
    bezel_caption_->adjustSize();
    QPalette cream = bezel_caption_->palette();
    cream.setColor(QPalette::WindowText, QColor(255, 251, 240));
    bezel_caption_->setPalette(cream);

    terminal_view_ = new TerminalView(screen_, bezel_);
    terminal_view_->setObjectName(QStringLiteral("terminal_view"));
    terminal_view_->setGeometry(screen_left_in_bezel, screen_top_in_bezel, 278, 267);

    port_lamp_ = new PortLamp(bezel_);
    port_lamp_->setObjectName(QStringLiteral("port_lamp"));
    port_lamp_->setGeometry(250, 295, 31, 39);
    port_lamp_->set_describer([this] {
        return serial::lamp_text(status_bar_->text(0), port_.is_open() ? open_port_.name : QString(),
            status_bar_->panel(0)->toolTip());
    });

    port_bar_ = new QFrame(terminal_area_);
    port_bar_->setObjectName(QStringLiteral("port_bar"));
    port_bar_->setGeometry(1, 338, 299, port_bar_height);
    const QFont tahoma = font_px(QStringLiteral("Tahoma"), 13);
    port_label_ = new QLabel(QStringLiteral("Порт:"), port_bar_);
    port_label_->setFont(tahoma);
    port_label_->move(6, 16);
    port_label_->adjustSize();
    port_chooser_ = new PortChooser(port_bar_);
    port_chooser_->setObjectName(QStringLiteral("port_chooser"));
    port_chooser_->setFont(tahoma);
    port_chooser_->setEditable(false);
    port_chooser_->setGeometry(53, 8, 88, 24);
    connect(port_chooser_, &QComboBox::activated, this, &MainWindow::choose_port);
}

void MainWindow::resizeEvent(QResizeEvent *)
{
    const int above_status = height() - status_bar_height;
    status_bar_->setGeometry(0, above_status, width(), status_bar_height);
    tool_side_->setGeometry(width() - tool_side_width, 0, tool_side_width, above_status);
    terminal_area_->setGeometry(0, 0, width() - tool_side_width, above_status);
    const int inner = tool_side_width - 2;
    tool_bar_->setGeometry(1, 1, inner, tool_bar_height);
    tool_tabs_->setGeometry(1, 1 + tool_bar_height, inner, above_status - 2 - tool_bar_height);
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (!centred_) {
        centred_ = true;
        if (const QScreen *where = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(where->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void MainWindow::start_up()
{
    setWindowTitle(windowTitle() + QStringLiteral(" v " VELESTRA_VERSION));
    screen_.clear();

    sim_port_ = options_.sim ? start_sim_board() : QString();
    if (!sim_port_.isEmpty())
        fixed_ports_.append(sim_port_);
    fixed_ports_ += options_.ports;
    watch_.look();
    show_port_names(serial::chooser_names(fixed_ports_, watch_.present(), {}).value(0));
    // Queued: the port may go in the middle of a tick, which must end first.
    port_.set_lost_handler([this](const QString &) {
        QMetaObject::invokeMethod(this, &MainWindow::take_lost_port, Qt::QueuedConnection);
    });
    open_selected_port();
    port_watch_timer_->start();

    // The map starts as the simulated board is built, chosen as the operator would choose it.
    select_configuration(options_.sim_config - 1);
    mem_map_view_->set_bank_file_item_visible(options_.bank_file);
    scale_terminal_area();
    // Typing starts on the screen, not in the port chooser, where a letter
    // would pick another port.
    terminal_view_->setFocus(Qt::OtherFocusReason);
}

// An operation changes what the engine waits for: the driver hears of it.
void MainWindow::connect_operations()
{
    odt::TransferEngine &engine = *engine_;
    connect(mem_map_view_, &device::MemMapView::read_bank_requested, this, [this, &engine](int tag) {
        if (!read_refused())
            operation_started(engine.start_bank_read(tag));
    });
    connect(mem_map_view_, &device::MemMapView::board_checksum_requested, this, [this, &engine](int tag) {
        if (!read_refused())
            operation_started(engine.start_board_checksum(tag));
    });
    connect(mem_map_view_, &device::MemMapView::save_bank_requested, this, &MainWindow::save_bank_file);
    connect(
        mem_map_view_, &device::MemMapView::show_contents_requested, this, &MainWindow::show_chip_contents);
    connect(mem_map_view_, &device::MemMapView::read_all_requested, this, &MainWindow::read_all);
    connect(
        mem_map_view_, &device::MemMapView::check_image_requested, this, &MainWindow::check_against_image);
    connect(
        mem_map_view_, &device::MemMapView::configuration_selected, this, &MainWindow::select_configuration);
    connect(setpoint_view_, &device::SetpointView::setpoint_read_requested, this,
        [this, &engine](device::SetpointHalf half) {
            if (!read_refused())
                operation_started(engine.start_setpoint_read(half));
        });
    connect(
        setpoint_view_, &device::SetpointView::restore_file_requested, this, &MainWindow::restore_from_file);
    connect(setpoint_view_, &device::SetpointView::write_fields_requested, this, &MainWindow::write_fields);
    connect(save_image_button_, &QToolButton::clicked, this, &MainWindow::save_full_image);
}

// The reads are enabled only with the port open: the message line says nothing of
// the port then, and what it said of the last transfer is old. A command the
// engine refused says why there, and nothing was typed.
void MainWindow::operation_started(const QString &refusal)
{
    status_bar_->set_message(refusal, refusal);
    if (refusal.isEmpty()) {
        store_.read_port = open_port_.name;
        poll_driver_->wake();
    }
}

// After a run that left some chips unverified, the operator may read only those.
void MainWindow::read_all()
{
    if (read_refused())
        return;
    // Refused before the question: the answer could not be acted on.
    if (const QString refusal = engine_->refusal(); !refusal.isEmpty()) {
        operation_started(refusal);
        return;
    }
    bool only_unverified = false;
    if (engine_->verified() && engine_->partly_verified()) {
        QMessageBox question(QMessageBox::Question, QStringLiteral("Считать матобеспечение"),
            QStringLiteral("Часть микросхем уже проверена. Считать только непроверенные?"),
            QMessageBox::NoButton, this);
        QPushButton *unverified
            = question.addButton(QStringLiteral("Только непроверенные"), QMessageBox::YesRole);
        QPushButton *all = question.addButton(QStringLiteral("Все"), QMessageBox::NoRole);
        question.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
        question.setDefaultButton(unverified);
        question.exec();
        if (question.clickedButton() != unverified && question.clickedButton() != all)
            return;
        only_unverified = question.clickedButton() == unverified;
    }
    operation_started(engine_->start_read_all(only_unverified));
}

// After a read-all, and after a bank read that found its chip the same as another of the
// configuration or all 0x00 or 0xFF: said in a box that waits for its OK while the ticks go on.
// It informs, and stops nothing: a configuration may hold such chips.
void MainWindow::tell_doubtful_chips(const odt::TransferProgress &last)
{
    if (last.kind != odt::TransferProgress::Kind::run && last.kind != odt::TransferProgress::Kind::bank)
        return;
    const device::DoubtfulChips suspects = device::doubtful_chips(store_, engine_->cell_tags());
    if (suspects.message.isEmpty())
        return;
    if (last.kind == odt::TransferProgress::Kind::bank
        && suspects.finding(device::tag_chip(last.tag)).isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Проверьте конфигурацию памяти"),
        suspects.message + u'.', QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("doubtful_chips_box"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// What the board still sends of a running dump program is dropped by the engine.
void MainWindow::cancel_transfer()
{
    if (engine_->idle())
        return;
    engine_->cancel();
    // The stopped bank is no longer being read.
    status_bar_->set_text(1, QString());
    status_bar_->set_message(
        check_image_path_.isEmpty() ? QStringLiteral("Чтение прервано") : QStringLiteral("Сверка прервана"));
    poll_driver_->wake();
}

// Takes effect with the next operation; a read under way goes on as it began.
void MainWindow::set_verified_reads(bool on)
{
    engine_->set_verified(on);
    settings_.setValue(verified_reads_key, on);
}

bool MainWindow::save_full_image()
{
    QString saved_as;
    // The store's times are those of the ticks: the report reads the same clock.
    const auto report_context = [this] {
        image::ReportContext context;
        context.wall_now = QDateTime::currentDateTime();
        context.clock_now = poll_driver_->now();
        context.verified_setting = engine_->verified();
        return context;
    };
    if (save_full_image_as(this, store_, *save_prompts_, &saved_as, report_context) != SaveOutcome::saved)
        return false;
    show_saved(*status_bar_, QStringLiteral("Полный образ сохранён: %1"), saved_as);
    return true;
}

void MainWindow::save_bank_file(int tag)
{
    if (device::slot_with_tag(engine_->cell_tags(), tag) < 0)
        return;
    QString saved_as;
    if (save_bank_file_as(this, store_, tag, *save_prompts_, &saved_as) == SaveOutcome::saved)
        show_saved(*status_bar_, QStringLiteral("Банк сохранён: %1"), saved_as);
}

void MainWindow::toggle_session_log(bool start)
{
    if (!start) {
        if (!ask_stop_log_(this, session_log_.file_name())) {
            session_log_action_->setChecked(true);
            return;
        }
        session_log_.stop();
        show_session_log_state(*session_log_action_, *session_button_, {});
        status_bar_->set_message(QStringLiteral("Журнал сеанса остановлен"));
        return;
    }
    // A start that fails has been reported through the failure handler.
    const QString file_name = choose_log_file_(this);
    if (file_name.isEmpty() || !session_log_.start(file_name)) {
        session_log_action_->setChecked(false);
        return;
    }
    show_session_log_state(*session_log_action_, *session_button_, file_name);
    status_bar_->set_message(session_log_action_->toolTip());
}

// Told without stopping the session: the box waits for the operator, the ticks do not.
void MainWindow::report_log_failure()
{
    session_log_action_->setChecked(false);
    show_session_log_state(*session_log_action_, *session_button_, {});
    const terminal::SessionLog::Failure &failure = session_log_.failure();
    const QString text = QStringLiteral("Не удаётся записать журнал сеанса \"%1\".").arg(failure.file_name);
    status_bar_->set_message(text + u' ' + failure.reason, text + u'\n' + failure.reason);
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Журнал сеанса"),
        text + u'\n' + failure.reason, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::select_configuration(int index)
{
    // The store forgets its chips with the configuration, and keeps the setpoint block; a read
    // under way stops. The chooser keeps the old one if asked to, or while a setpoint block is
    // written, which another configuration would end halfway.
    if (restore_->busy()) {
        const QString reason = QStringLiteral(
            "Идёт запись блока уставок: выбрать другую конфигурацию можно после её окончания.");
        status_bar_->set_message(reason, reason);
        mem_map_view_->show_configuration(store_.configuration());
        return;
    }
    const bool reading = !engine_->idle();
    if (!settle_unsaved_reads(false, reading)) {
        mem_map_view_->show_configuration(store_.configuration());
        return;
    }
    // The running read's chip may no longer be on the map: the engine ends the read first.
    engine_->select_configuration(index);
    mem_map_view_->show_configuration(index);
    // Panel 1's bank, or a run's count, was of chips the store has forgotten.
    status_bar_->set_text(1, QString());
    if (reading)
        status_bar_->set_message(QStringLiteral("Чтение прервано"));
    terminal_view_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::shut_down()
{
    port_watch_timer_->stop();
    session_log_.stop();
    if (port_.is_open()) {
        poll_driver_->stop();
        port_.close();
    }
    // The simulated board goes with the window it stood in for; the port is closed first, so the
    // line never hangs up under an open port.
    if (sim_host_)
        sim_host_->stop();
}

// The board on its own thread behind a pseudo-terminal, paced at 9600 baud like a real line:
// the window reaches it through the same serial code as a board on a USB adapter.
QString MainWindow::start_sim_board()
{
    sim::BoardOptions board;
    board.contents = sim::synthetic_contents(options_.sim_config - 1);
    sim_host_ = std::make_unique<sim::SimHost>();
    const std::string path = sim_host_->start(board);
    if (path.empty()) {
        qWarning("velestra: the simulated board could not start: %s", sim_host_->error().c_str());
        return {};
    }
    return QString::fromStdString(path);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!settle_unsaved_reads(true, false)) {
        event->ignore();
        return;
    }
    shut_down();
    event->accept();
}

// Whether the chips read since the last save, and with `setpoints` the setpoint block, may go:
// saved now, or let go by the operator; with `read_stops`, the question says that the read under
// way stops, and is asked even with nothing unsaved. Ticks go on while the question is open.
bool MainWindow::settle_unsaved_reads(bool setpoints, bool read_stops)
{
    const bool chips = store_.holds_unsaved_chips();
    const bool block = setpoints && store_.holds_unsaved_setpoints();
    if (!chips && !block)
        return !read_stops || save_prompts_->confirm_stop_read(this);
    switch (save_prompts_->ask_unsaved(this, unsaved_question(chips, block, read_stops))) {
    case UnsavedAnswer::save:
        return save_full_image();
    case UnsavedAnswer::discard:
        return true;
    case UnsavedAnswer::cancel:
        return false;
    }
    return false;
}

void MainWindow::poll_port()
{
    // The engine routes the board's bytes (screen, nowhere, store) and types the next one.
    poll_driver_->poll();
}

void MainWindow::put_to_screen(const std::uint8_t *bytes, int count)
{
    transfer_view_->put_to_screen(bytes, count);
}

void MainWindow::scale_terminal_area()
{
    const TerminalAreaLayout to = app::scale_terminal_area(terminal_area_->width(), terminal_area_->height(),
        port_bar_->height(), bezel_->y(), bezel_->width(), bezel_->height());
    bezel_->setGeometry(to.bezel_left, bezel_->y(), to.bezel_width, to.bezel_height);
    port_bar_->setGeometry(to.port_bar_left, to.port_bar_top, to.port_bar_width, port_bar_->height());
    port_chooser_->fit_to_parent();
    terminal_view_->resize(to.screen_width, to.screen_height);
    port_lamp_->move(to.lamp_left, to.lamp_top);
    terminal_view_->set_font_cell_height(to.font_cell_height);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == terminal_area_ && event->type() == QEvent::Resize) {
        scale_terminal_area();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key goes first to the focused control, then up through its parents:
    // the window looks at it once, on its first stop inside this window.
    auto *target = qobject_cast<QWidget *>(watched);
    QWidget *first_stop = QApplication::focusWidget();
    if (!target || target->window() != this || target != (first_stop ? first_stop : this))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // A field keeps its keys, and a modifier alone is no key yet (app/key_routing.h).
    if (takes_typing(*target) || is_lone_modifier(*key))
        return false;
    // Paging through the history is the tool's own: nothing goes to the board.
    if (terminal_view_->page_history(*key))
        return true;
    send_key(key);
    return false;
}

void MainWindow::send_key(QKeyEvent *event)
{
    terminal_view_->setFocus(Qt::OtherFocusReason);
    screen_.drop_selection();
    terminal_view_->update();
    const Qt::KeyboardModifiers held = event->modifiers();
#ifdef Q_OS_WIN
    const int key = static_cast<int>(event->nativeVirtualKey());
#else
    const int key = terminal::virtual_key_from_qt(event->key(), held, event->nativeScanCode());
#endif
    const std::uint8_t byte = terminal::key_byte(
        key, held & Qt::ShiftModifier, held & Qt::ControlModifier, held & Qt::AltModifier);
    if (byte == 0)
        return;
    // What the operator types answers the board's latest lines: the view goes back to them.
    screen_.scroll_to_bottom();
    line_.write_byte(byte);
}

} // namespace app
