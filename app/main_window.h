// The program's one window: the terminal area (bezel, screen, lamp, port
// chooser) on the left, the tool pages on the right, the status bar at the
// bottom. It owns the port, the watch over the ports present, the device
// store, the transfer engine, the session log and the save dialogs, the poll
// driver that ticks the engine as the board's bytes come and its keystrokes
// fall due, and the 1 s timer of the port watch; the logic it calls lives in
// the core library. The tool bar holds the full-image save, the session menu,
// "Прервать" (there it is at hand from both tab pages),
// "Справка" (app/help_button.h) and the settings menu, whose one setting (verified reads, on unless the
// operator turned it off) is kept with QSettings.
//
// Keys go to the board unless a field has the keyboard focus; the window's own
// are in app/window_shortcuts.h.
//
// The tab pages are the memory map (with the cell menu) and the setpoint view.
// Their buttons and menu items start the engine's read operations and the
// saves; every tick the engine reads the port, types the scripts and routes
// the board's bytes: port -> engine -> store -> views. After every tick the
// setpoint restore (odt/setpoint_restore.h) takes its next step; its handlers
// are in main_window_restore.cpp. The port's own handlers (chosen, lost, back,
// the chooser's list) are in main_window_port.cpp; "Сверить с образом…" and
// what it found, in main_window_check.cpp.
//
// Its widgets, actions, timer and poll driver carry object names, their
// members' without the underscore ("status_bar", "cancel_button"), by which
// the tests find them.
#pragma once

#include "app/check_prompts.h"
#include "app/command_line.h"
#include "app/port_chooser.h"
#include "app/restore_prompts.h"
#include "app/save_actions.h"
#include "device/device_store.h"
#include "odt/restore_journal.h"
#include "odt/transfer_progress.h"
#include "serial/comport.h"
#include "serial/logged_link.h"
#include "serial/port_messages.h"
#include "serial/port_watch.h"
#include "terminal/screen.h"
#include "terminal/session_log.h"

#include <QSettings>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QTabWidget;
class QTimer;
class QToolButton;

namespace device {
class MemMapView;
class SetpointView;
} // namespace device

namespace odt {
class PollDriver;
class SetpointRestore;
class TransferEngine;
} // namespace odt

namespace sim {
class SimHost;
} // namespace sim

namespace app {

class PortLamp;
class StatusBar;
class TerminalView;
class WindowRestoreView;
class WindowTransferView;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `arguments`: the program's arguments, without its own name. `lister` gives the
    // ports present: the system's unless a test says otherwise.
    explicit MainWindow(
        const QStringList &arguments, serial::PortWatch::Lister lister = serial::SystemPortLister());
    ~MainWindow() override;

    // Puts the board's bytes on the screen and redraws it once.
    void put_to_screen(const std::uint8_t *bytes, int count);

    // The board's console line.
    serial::ComPort &port() { return port_; }
    // What was read from the board.
    const device::DeviceStore &store() const { return store_; }
    // The transfer engine that the ticks drive, over the window's port and store.
    const odt::TransferEngine &engine() const { return *engine_; }
    // Writing a setpoint block to the board, over the engine.
    const odt::SetpointRestore &restore() const { return *restore_; }
    const terminal::Screen &terminal_screen() const { return screen_; }

    // Started with "-f": saving one bank to a file is offered in the cell menu.
    bool bank_file_enabled() const { return options_.bank_file; }

    // The file name dialog, the overwrite question, the failure report of both
    // saves and the question before unsaved chips are lost: the real dialogs
    // unless a test answers them.
    void set_save_prompts(SavePrompts &prompts) { save_prompts_ = &prompts; }

    // Asks for the file of a new session log; empty when the operator cancelled.
    // A save dialog unless a test answers it.
    using LogFileChooser = std::function<QString(QWidget *parent)>;
    void set_log_file_chooser(LogFileChooser chooser) { choose_log_file_ = std::move(chooser); }
    // Asked before a running log stops; true: stop it. A question box unless a test answers it.
    using LogStopQuestion = std::function<bool(QWidget *parent, const QString &file_name)>;
    void set_log_stop_question(LogStopQuestion question) { ask_stop_log_ = std::move(question); }
    terminal::SessionLog &session_log() { return session_log_; }

    // The file and configuration questions of "Записать в плату…": the real
    // dialogs unless a test answers them.
    void set_restore_prompts(RestorePrompts &prompts) { restore_prompts_ = &prompts; }
    // The file and configuration questions of "Сверить с образом…".
    void set_check_prompts(CheckPrompts &prompts) { check_prompts_ = &prompts; }

    const serial::PortWatch &port_watch() const { return watch_; }

public slots:
    void open_selected_port();
    void poll_port();
    void read_all();
    void set_verified_reads(bool on);
    // Looks at the ports present: reopens a lost port that came back and lists
    // the adapters that came or went in the port chooser.
    void refresh_ports();
    void scale_terminal_area();
    void select_configuration(int index);
    // The floppy button and Ctrl+S; true when the file was written, which the status line says.
    bool save_full_image();
    void save_bank_file(int tag);
    // "Записать в плату…" and "Записать поля в плату" (main_window_restore.cpp).
    void restore_from_file();
    void write_fields();
    // "Журнал сеанса…": starts a log in a file the operator chooses, or stops the running one.
    void toggle_session_log(bool start);
    void cancel_transfer();
    // "Сверить с образом…" (main_window_check.cpp).
    void check_against_image();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build_layout();
    void build_terminal_area();
    void build_tool_pages();
    void build_session_menu();
    void build_settings_menu();
    QToolButton *add_menu_button(const QString &text, const QRect &geometry);
    void build_cancel_button();
    void connect_operations();
    void start_up();
    void shut_down();
    void send_key(QKeyEvent *event);
    bool settle_unsaved_reads(bool setpoints, bool read_stops);
    void start_port(const QString &name, const QString &state);
    void show_port_reason(const serial::PortMessage &message);
    void enable_reads(bool enabled);
    void take_lost_port();
    QString reopen_lost_port();
    void offer_resume();
    void operation_started(const QString &refusal);
    void tell_doubtful_chips(const odt::TransferProgress &last);
    void show_port_names(const QString &chosen);
    void choose_port(int index);
    void ask_network_port();
    void report_log_failure();
    QString start_sim_board();
    void start_restore(const odt::SetpointWords &words, const QString &image_path);
    // Refuses a read while a setpoint block is written, saying so.
    bool read_refused();
    // After a tick: a check that has ended says what it found (main_window_check.cpp).
    void take_check_result();
    void show_check_result(const QString &image_path);
    void show_chip_contents(std::int32_t tag);
    // While the fields' own words are written, the reads around the writing
    // leave them as the operator typed them: nothing typed is lost to "Отмена".
    bool holds_field_edits() const;

    CommandLine options_;
    QSettings settings_;
    terminal::Screen screen_;
    serial::ComPort port_;
    serial::PortWatch watch_;
    // The ports the chooser always offers: the simulated board's first, then the command line's.
    QStringList fixed_ports_;
    // The port the operator chose last, shown again when "Сетевой порт…" is cancelled.
    QString chosen_port_;
    QString sim_port_;
    // The open port as the watch saw it, to be found again should it go.
    serial::PortInfo open_port_;
    terminal::SessionLog session_log_;
    // The port as the engine and the keyboard type on it: into the session log too.
    serial::LoggedLink line_{port_, session_log_};
    LogFileChooser choose_log_file_;
    LogStopQuestion ask_stop_log_;
    device::DeviceStore store_;
    DialogPrompts dialog_prompts_;
    SavePrompts *save_prompts_;
    std::unique_ptr<WindowTransferView> transfer_view_;
    std::unique_ptr<odt::TransferEngine> engine_;
    DialogRestorePrompts dialog_restore_prompts_;
    RestorePrompts *restore_prompts_;
    std::unique_ptr<WindowRestoreView> restore_view_;
    std::unique_ptr<odt::SetpointRestore> restore_;
    DialogCheckPrompts dialog_check_prompts_;
    CheckPrompts *check_prompts_;
    // The image file of the check under way; empty when none runs.
    QString check_image_path_;
    bool restoring_fields_ = false;
    // A lost port came back: the resume is offered once the line is quiet.
    bool resume_offer_due_ = false;
    odt::PollDriver *poll_driver_ = nullptr;
    // The simulated board of "--sim", stopped when the window closes.
    std::unique_ptr<sim::SimHost> sim_host_;
    bool centred_ = false;

    StatusBar *status_bar_ = nullptr;
    QFrame *tool_side_ = nullptr;
    QFrame *tool_bar_ = nullptr;
    QToolButton *save_image_button_ = nullptr;
    QToolButton *session_button_ = nullptr;
    QAction *session_log_action_ = nullptr;
    QAction *time_stamps_action_ = nullptr;
    QToolButton *settings_button_ = nullptr;
    QAction *verified_read_action_ = nullptr;
    QToolButton *cancel_button_ = nullptr;
    QTabWidget *tool_tabs_ = nullptr;
    device::MemMapView *mem_map_view_ = nullptr;
    device::SetpointView *setpoint_view_ = nullptr;
    QFrame *terminal_area_ = nullptr;
    QFrame *bezel_ = nullptr;
    QLabel *bezel_caption_ = nullptr;
    TerminalView *terminal_view_ = nullptr;
    PortLamp *port_lamp_ = nullptr;
    QFrame *port_bar_ = nullptr;
    QLabel *port_label_ = nullptr;
    PortChooser *port_chooser_ = nullptr;
    QTimer *port_watch_timer_ = nullptr;
};

} // namespace app
