// Form1, the program's one window: the terminal area (bezel, screen, lamp,
// port chooser) on the left, the tool pages on the right, the status bar at
// the bottom. It owns the run-time state and the 50 ms poll timer that drives
// all traffic with the board; the logic it calls lives in the core library.
//
// Later parts plug in here: the memory map goes into TabSheet1, the setpoint
// view into TabSheet2, the save command onto SpeedButton3, the cell menu's
// handlers onto N1..N3, and the transfer engine into Timer1Timer after the read.
#pragma once

#include "app/command_line.h"
#include "serial/byte_link.h"
#include "terminal/screen.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;

namespace app {
class PortLamp;
class StatusBar;
class TerminalView;
} // namespace app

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

    // The board's console line, whatever stands for it.
    serial::ByteLink &link() const;

    // Started with "-f": saving one bank to a file is offered (menu item N3).
    bool bank_file_enabled() const { return options_.bank_file; }

    const terminal::Screen &terminal_screen() const { return screen_; }

    // The receive buffer of the poll tick: only what the tick's read delivered is valid.
    std::array<std::uint8_t, 1024> cur_char{};

    app::StatusBar *StatusBar1;
    QFrame *Panel2;
    QFrame *Panel5;
    QToolButton *SpeedButton3;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QFrame *Panel3;
    QFrame *Panel4;
    QLabel *Label2;
    app::TerminalView *Memo1;
    app::PortLamp *Shape1;
    QFrame *Panel1;
    QLabel *Label1;
    QComboBox *ComboBox1;
    QTimer *Timer1;
    QMenu *PopupMenu1;
    QAction *N1;
    QAction *N2;
    QAction *N3;

public slots:
    void ComboBox1Change();
    void Timer1Timer();
    void Panel3Resize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build_layout();
    void build_terminal_area();
    void build_tool_pages();
    void FormCreate(const PortLister &lister);
    void FormClose();
    void FormKeyDown(QKeyEvent *event);
    void port_lost(const QString &reason);

    app::CommandLine options_;
    terminal::Screen screen_;
    bool centred_ = false;
};
