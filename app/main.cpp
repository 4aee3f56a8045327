#include "app/main.h"

#include "app/port_lamp.h"
#include "app/status_bar.h"
#include "app/terminal_scaling.h"
#include "app/terminal_view.h"
#include "app/window_transfer_view.h"
#include "device/device_store.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "image/save_actions.h"
#include "odt/transfer_engine.h"
#include "serial/comport.h"
#include "sim/rom_source.h"
#include "sim/sim_host.h"
#include "terminal/key_table.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int client_width = 792;
constexpr int client_height = 529;
constexpr int status_bar_height = 19;
constexpr int tool_side_width = 488;
constexpr int tool_bar_height = 41;
constexpr int port_bar_height = 41;
constexpr int port_speed = 9600;
constexpr int poll_interval_ms = 50;
// How long the board's chatter from before the open is waited for and dropped.
constexpr int settle_ms = 10;

QFont font_px(const QString &family, int pixels, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QFrame *bordered_panel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    return panel;
}

} // namespace

TForm1::TForm1(const QStringList &arguments, PortLister lister)
    : options_(app::parse_command_line(arguments))
    , save_prompts_(&dialog_prompts_)
{
    setObjectName(QStringLiteral("Form1"));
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
    transfer_view_ = std::make_unique<app::WindowTransferView>(*this);
    engine_ = std::make_unique<odt::TransferEngine>(port_, *transfer_view_, store_);
    connect_operations();
    FormCreate(lister);
    qApp->installEventFilter(this);
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    FormClose();
}

TForm1::PortLister TForm1::default_port_lister()
{
    return [](QStringList &list) { serial::enum_com_ports(list); };
}

void TForm1::build_layout()
{
    StatusBar1 = new app::StatusBar(this);
    Panel2 = bordered_panel(this);
    Panel3 = bordered_panel(this);
    Panel3->setMinimumWidth(304);
    Panel3->installEventFilter(this);
    build_tool_pages();
    build_terminal_area();

    Timer1 = new QTimer(this);
    // The typing pace of the command scripts is one byte per tick.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(poll_interval_ms);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    QResizeEvent initial(size(), size());
    resizeEvent(&initial);
}

void TForm1::build_tool_pages()
{
    Panel5 = new QFrame(Panel2);
    SpeedButton3 = new QToolButton(Panel5);
    SpeedButton3->setAutoRaise(true);
    SpeedButton3->setGeometry(3, 4, 35, 33);
    SpeedButton3->setIcon(image::floppy_icon());
    SpeedButton3->setIconSize(QSize(24, 24));

    PageControl1 = new QTabWidget(Panel2);
    TabSheet1 = new device::MemMapView(store_);
    TabSheet2 = new device::SetpointView(store_);
    PageControl1->addTab(TabSheet1, QStringLiteral("Математическое обеспечение"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Блок уставок"));
    PageControl1->setCurrentIndex(0);
}

void TForm1::build_terminal_area()
{
    Panel4 = new QFrame(Panel3);
    Panel4->setGeometry(1, 2, 299, 335);
    QPalette grey = Panel4->palette();
    grey.setColor(QPalette::Window, grey.color(QPalette::Disabled, QPalette::WindowText));
    Panel4->setPalette(grey);
    Panel4->setAutoFillBackground(true);

    Label2 = new QLabel(QStringLiteral("Электроника МС1201"), Panel4);
    Label2->setFont(font_px(QStringLiteral("Courier New"), 19, true, true));
    // Sized to its text, as a label is: the font that stands in for Courier
    // New need not fit the 198 x 22 it was laid out in.
    Label2->move(11, 7);
    Label2->adjustSize();
    QPalette cream = Label2->palette();
    cream.setColor(QPalette::WindowText, QColor(255, 251, 240));
    Label2->setPalette(cream);

    Memo1 = new app::TerminalView(screen_, Panel4);
    Memo1->setGeometry(app::screen_left_in_bezel, app::screen_top_in_bezel, 278, 267);

    Shape1 = new app::PortLamp(Panel4);
    Shape1->setGeometry(250, 295, 31, 39);

    Panel1 = new QFrame(Panel3);
    Panel1->setGeometry(1, 338, 299, port_bar_height);
    const QFont tahoma = font_px(QStringLiteral("Tahoma"), 13);
    Label1 = new QLabel(QStringLiteral("Порт:"), Panel1);
    Label1->setFont(tahoma);
    Label1->move(6, 16);
    Label1->adjustSize();
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setFont(tahoma);
    ComboBox1->setEditable(false);
    ComboBox1->setGeometry(53, 8, 88, 24);
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
}

void TForm1::resizeEvent(QResizeEvent *)
{
    const int above_status = height() - status_bar_height;
    StatusBar1->setGeometry(0, above_status, width(), status_bar_height);
    Panel2->setGeometry(width() - tool_side_width, 0, tool_side_width, above_status);
    Panel3->setGeometry(0, 0, width() - tool_side_width, above_status);
    const int inner = tool_side_width - 2;
    Panel5->setGeometry(1, 1, inner, tool_bar_height);
    PageControl1->setGeometry(1, 1 + tool_bar_height, inner, above_status - 2 - tool_bar_height);
}

void TForm1::showEvent(QShowEvent *event)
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

void TForm1::FormCreate(const PortLister &lister)
{
    port_.close();
    setWindowTitle(windowTitle() + QStringLiteral(" v " VELESTRA_VERSION));
    screen_.clear();

    ComboBox1->setUpdatesEnabled(false);
    QStringList ports;
    const QString sim_port = options_.sim ? start_sim_board() : QString();
    if (!sim_port.isEmpty())
        ports.append(sim_port);
    ports += options_.ports;
    lister(ports);
    ComboBox1->addItems(ports);
    if (!sim_port.isEmpty())
        ComboBox1->setItemData(0, QStringLiteral("Имитатор платы МС1201"), Qt::ToolTipRole);
    ComboBox1->setCurrentIndex(ports.isEmpty() ? -1 : 0);
    ComboBox1->setUpdatesEnabled(true);
    port_.set_lost_handler([this](const QString &reason) { port_lost(reason); });
    ComboBox1Change();

    // The map starts as the simulated board is built, chosen as the operator would choose it.
    select_configuration(options_.sim_config - 1);
    TabSheet1->set_bank_file_item_visible(options_.bank_file);
    Panel3Resize();
    // Typing starts on the screen, not in the port chooser, where a letter
    // would pick another port.
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TForm1::connect_operations()
{
    odt::TransferEngine &engine = *engine_;
    connect(TabSheet1, &device::MemMapView::read_bank_requested, this,
        [&engine](int tag) { engine.start_bank_read(tag); });
    connect(TabSheet1, &device::MemMapView::board_checksum_requested, this,
        [&engine](int tag) { engine.start_board_checksum(tag); });
    connect(TabSheet1, &device::MemMapView::save_bank_requested, this, &TForm1::N3Click);
    connect(TabSheet1, &device::MemMapView::read_all_requested, this, [&engine] { engine.start_read_all(); });
    connect(TabSheet1, &device::MemMapView::configuration_selected, this, &TForm1::select_configuration);
    connect(TabSheet2, &device::SetpointView::setpoint_read_requested, this,
        [&engine](device::SetpointHalf half) { engine.start_setpoint_read(half); });
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
}

void TForm1::SpeedButton3Click()
{
    image::save_full_image_as(this, store_, *save_prompts_);
}

void TForm1::N3Click(int tag)
{
    if (device::slot_with_tag(engine_->cell_tags(), tag) < 0)
        return;
    image::save_bank_file_as(this, store_, tag, *save_prompts_);
}

void TForm1::select_configuration(int index)
{
    // The running read's chip may no longer be on the map: the engine ends the read first.
    engine_->select_configuration(index);
    TabSheet1->show_configuration(index);
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ComboBox1Change()
{
    if (port_.is_open()) {
        // Nothing asynchronous is ever started on the port: there is nothing
        // to cancel before closing it.
        Timer1->stop();
        port_.close();
        StatusBar1->clear();
        Shape1->set_fill(app::lamp_off);
        screen_.clear();
        Memo1->update();
    }
    StatusBar1->panel(0)->setToolTip(QString());
    const QString name = ComboBox1->currentText();
    if (name.isEmpty()) {
        StatusBar1->set_text(0, QStringLiteral("Нет доступного порта"));
        return;
    }
    if (!port_.open(name, port_speed)) {
        StatusBar1->set_text(0, QStringLiteral("Ошибка открытия порта"));
        // So the operator can tell a port in use from one he may not open.
        StatusBar1->panel(0)->setToolTip(port_.error_string());
        return;
    }
    port_.discard_pending(settle_ms);
    Timer1->start();
    StatusBar1->set_text(0, QStringLiteral("Порт открыт"));
    Shape1->set_fill(app::lamp_on);
}

void TForm1::port_lost(const QString &reason)
{
    // The port stays recorded as open: to the transfer engine a vanished
    // adapter is a board that fell silent. The operator learns why here.
    StatusBar1->panel(0)->setToolTip(reason);
}

void TForm1::FormClose()
{
    if (port_.is_open()) {
        Timer1->stop();
        port_.close();
    }
    // The simulated board goes with the window it stood in for; the port is closed first, so the
    // line never hangs up under an open port.
    if (sim_host_)
        sim_host_->stop();
}

// The board on its own thread behind a pseudo-terminal, paced at 9600 baud like a real line:
// the window reaches it through the same serial code as a board on a USB adapter.
QString TForm1::start_sim_board()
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

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm1::Timer1Timer()
{
    // The engine routes the board's bytes (screen, nowhere, store) and types the next one.
    engine_->tick();
}

void TForm1::put_to_screen(const std::uint8_t *bytes, int count)
{
    if (count <= 0)
        return;
    screen_.put_to_screen(bytes, count);
    Memo1->update();
}

void TForm1::Panel3Resize()
{
    const app::TerminalAreaLayout to = app::scale_terminal_area(
        Panel3->width(), Panel3->height(), Panel1->height(), Panel4->y(), Panel4->width(), Panel4->height());
    Panel4->setGeometry(to.bezel_left, Panel4->y(), to.bezel_width, to.bezel_height);
    Panel1->setGeometry(to.port_bar_left, to.port_bar_top, to.port_bar_width, Panel1->height());
    Memo1->resize(to.screen_width, to.screen_height);
    Shape1->move(to.lamp_left, to.lamp_top);
    Memo1->set_font_cell_height(to.font_cell_height);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel3 && event->type() == QEvent::Resize) {
        Panel3Resize();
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
    FormKeyDown(static_cast<QKeyEvent *>(event));
    return false;
}

void TForm1::FormKeyDown(QKeyEvent *event)
{
    Memo1->setFocus(Qt::OtherFocusReason);
    screen_.drop_selection();
    Memo1->update();
    const Qt::KeyboardModifiers held = event->modifiers();
#ifdef Q_OS_WIN
    const int key = static_cast<int>(event->nativeVirtualKey());
#else
    const int key = terminal::virtual_key_from_qt(event->key(), held, event->nativeScanCode());
#endif
    const std::uint8_t byte = terminal::key_byte(
        key, held & Qt::ShiftModifier, held & Qt::ControlModifier, held & Qt::AltModifier);
    if (byte != 0)
        link().write_byte(byte);
}
