// Form1, the program's one window: the terminal area (bezel, screen, lamp,
// port chooser) on the left, the tool pages on the right, the status bar at
// the bottom. It owns the run-time state and the 50 ms poll timer that drives
// all traffic with the board; the logic it calls lives in the core library.
//
// The tab pages are the memory map (TabSheet1, with the cell menu) and the
// setpoint view (TabSheet2). Their buttons and menu items start the read
// operations and the saves; every tick hands what the port delivered to the
// one transfer engine, which types the scripts and routes the board's bytes.
#pragma once

#include "app/command_line.h"
#include "device/device_store.h"
#include "image/save_actions.h"
#include "serial/comport.h"
#include "terminal/screen.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QTabWidget;
class QTimer;
class QToolButton;

namespace app {
class PortLamp;
class StatusBar;
class TerminalView;
class WindowTransferView;
} // namespace app

namespace device {
class MemMapView;
class SetpointView;
} // namespace device

namespace odt {
class TransferEngine;
} // namespace odt

namespace sim {
class SimHost;
} // namespace sim

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Fills `list` with the ports present; the system's list unless a test says otherwise.
    using PortLister = std::function<void(QStringList &list)>;

    // `arguments`: the program's arguments, without its own name.
    explicit TForm1(const QStringList &arguments, PortLister lister = default_port_lister());
    ~TForm1() override;

    static PortLister default_port_lister();

    // Puts the board's bytes on the screen and redraws it once.
    void put_to_screen(const std::uint8_t *bytes, int count);

    // The board's console line.
    serial::ComPort &link() { return port_; }
    // What was read from the board.
    const device::DeviceStore &store() const { return store_; }

    // Started with "-f": saving one bank to a file is offered (menu item N3).
    bool bank_file_enabled() const { return options_.bank_file; }

    const terminal::Screen &terminal_screen() const { return screen_; }

    // The transfer engine that the ticks drive, over the window's port and store.
    const odt::TransferEngine &engine() const { return *engine_; }

    // The file name dialog, the overwrite question and the failure report of
    // both saves: the real dialogs unless a test answers them.
    void set_save_prompts(image::SavePrompts &prompts) { save_prompts_ = &prompts; }

    app::StatusBar *StatusBar1;
    QFrame *Panel2;
    QFrame *Panel5;
    QToolButton *SpeedButton3;
    QTabWidget *PageControl1;
    device::MemMapView *TabSheet1;
    device::SetpointView *TabSheet2;
    QFrame *Panel3;
    QFrame *Panel4;
    QLabel *Label2;
    app::TerminalView *Memo1;
    app::PortLamp *Shape1;
    QFrame *Panel1;
    QLabel *Label1;
    QComboBox *ComboBox1;
    QTimer *Timer1;

public slots:
    void ComboBox1Change();
    void Timer1Timer();
    void Panel3Resize();
    void SpeedButton3Click();
    void N3Click(int tag);
    void select_configuration(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build_layout();
    void build_terminal_area();
    void build_tool_pages();
    void connect_operations();
    void FormCreate(const PortLister &lister);
    void FormClose();
    void FormKeyDown(QKeyEvent *event);
    void port_lost(const QString &reason);
    QString start_sim_board();

    app::CommandLine options_;
    terminal::Screen screen_;
    serial::ComPort port_;
    device::DeviceStore store_;
    image::DialogPrompts dialog_prompts_;
    std::unique_ptr<app::WindowTransferView> transfer_view_;
    std::unique_ptr<odt::TransferEngine> engine_;
    // The simulated board of "--sim", stopped when the window closes.
    std::unique_ptr<sim::SimHost> sim_host_;
    image::SavePrompts *save_prompts_;
    bool centred_ = false;
};
