#include "app/main_window.h"
#include "app/port_lamp.h"
#include "app/status_bar.h"
#include "app/terminal_scaling.h"
#include "app/terminal_view.h"
#include "device/mem_cell.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "odt/poll_driver.h"
#include "odt/transfer_engine.h"
#include "serial/comport.h"
#include "serial/port_messages.h"
#include "serial/port_watch.h"

#include "pseudo_terminal.h"
#include "window_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

namespace {

serial::PortList no_system_ports()
{
    return {};
}

struct Key {
    int qt_key;
    Qt::KeyboardModifiers modifiers;
    quint32 keycode; // XKB keycode: the physical key
    QString text;
};

// A key press as the X11 platform delivers it: the focused control gets it,
// with the physical key in the native scan code.
void press(app::MainWindow &window, const Key &key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QKeyEvent event(QEvent::KeyPress, key.qt_key, key.modifiers, key.keycode, 0, 0, key.text);
    QApplication::sendEvent(target, &event);
}

QByteArray bytes_of(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

QString screen_line(const app::MainWindow &window, int index)
{
    return window.terminal_screen().line(index);
}

} // namespace

class tst_main_window : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void layout_at_start();
    void no_port();
    void a_port_that_fails_to_open();
    void open_failure_texts_data();
    void open_failure_texts();
    void port_chooser_fits_the_names_data();
    void port_chooser_fits_the_names();
    void bank_file_item_data();
    void bank_file_item();
    void scaling_rule_data();
    void scaling_rule();
    void scaling_follows_the_window();
    void board_output_reaches_the_screen();
    void keys_reach_the_board();
    void key_press_takes_focus_and_drops_selection_data();
    void key_press_takes_focus_and_drops_selection();
    void changing_port_clears_screen_and_status();
    void a_vanished_port_does_not_stop_the_window();
    void saves_say_where_they_went();
    void verified_reads_are_a_kept_setting();
    void history_is_read_without_a_byte_to_the_board();
};

void tst_main_window::layout_at_start()
{
    app::MainWindow window({}, no_system_ports);
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Велестра v 1.4.0"));
    QCOMPARE(window.size(), QSize(792, 529));
    QCOMPARE(window.minimumSize(), QSize(792, 529));
    QCOMPARE(window_fixtures::status_bar(window)->geometry(), QRect(0, 510, 792, 19));
    QCOMPARE(window_fixtures::tool_side(window)->geometry(), QRect(304, 0, 488, 510));
    QCOMPARE(window_fixtures::terminal_area(window)->geometry(), QRect(0, 0, 304, 510));
    QCOMPARE(window_fixtures::save_image_button(window)->geometry(), QRect(3, 4, 35, 33));
    QCOMPARE(window_fixtures::tool_tabs(window)->count(), 2);
    QCOMPARE(window_fixtures::tool_tabs(window)->currentIndex(), 0);
    QCOMPARE(window_fixtures::tool_tabs(window)->tabText(0), QStringLiteral("Математическое обеспечение"));
    QCOMPARE(window_fixtures::tool_tabs(window)->tabText(1), QStringLiteral("Блок уставок"));
    QCOMPARE(window_fixtures::poll_driver(window).timer().timerType(), Qt::PreciseTimer);
    QVERIFY(window_fixtures::poll_driver(window).timer().isSingleShot());
    QCOMPARE(window_fixtures::mem_map_view(window)->read_bank_action()->text(),
        QStringLiteral("Считать содержимое банка"));
    QCOMPARE(window_fixtures::mem_map_view(window)->board_checksum_action()->text(),
        QStringLiteral("Расчитать контрольную сумму банка в ЧПУ"));
    QCOMPARE(window_fixtures::mem_map_view(window)->save_bank_action()->text(),
        QStringLiteral("Сохранить содержимое банка в файл"));
    // Configuration "1" is drawn over a reset store: chip 0 at bank 2 page 0, blue and unread.
    QCOMPARE(window_fixtures::mem_map_view(window)->selected_configuration(), 0);
    QCOMPARE(window_fixtures::mem_map_view(window)->cell(device::slot_of(2, 0))->tag(), 512);
    QCOMPARE(window_fixtures::mem_map_view(window)->cell(device::slot_of(2, 0))->cell_text(),
        QStringLiteral("ППЗУ\n\r177777"));
    for (int i = 0; i < terminal::screen_lines; ++i)
        QCOMPARE(screen_line(window, i), QString());
}

void tst_main_window::no_port()
{
    app::MainWindow window({}, no_system_ports);
    // Only the question for a network port, and nothing chosen.
    QCOMPARE(window_fixtures::port_chooser(window)->count(), 1);
    QCOMPARE(window_fixtures::port_chooser(window)->currentIndex(), -1);
    QCOMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Нет доступного порта"));
    QCOMPARE(window_fixtures::port_lamp(window)->fill(), app::lamp_off);
    QVERIFY(!window_fixtures::poll_driver(window).running());
    QVERIFY(!window.port().is_open());
    // No read can start, and each read says why.
    const QString reason = QStringLiteral("Порт не открыт: выберите порт под экраном");
    QVERIFY(!window_fixtures::mem_map_view(window)->read_all_button()->isEnabled());
    QCOMPARE(window_fixtures::mem_map_view(window)->read_all_button()->toolTip(), reason);
    QVERIFY(!window_fixtures::mem_map_view(window)->read_bank_action()->isEnabled());
    QCOMPARE(window_fixtures::mem_map_view(window)->read_bank_action()->toolTip(), reason);
    QVERIFY(window_fixtures::mem_map_view(window)->cell_menu()->toolTipsVisible());
    QVERIFY(!window_fixtures::setpoint_view(window)->read_button(device::SetpointHalf::high)->isEnabled());
    // Keys go nowhere, and nothing breaks.
    press(window, {Qt::Key_A, Qt::NoModifier, 38, "a"});
}

void tst_main_window::a_port_that_fails_to_open()
{
    app::MainWindow window({"--port", "/dev/no-such-serial-port"}, no_system_ports);
    QCOMPARE(
        window_fixtures::port_chooser(window)->currentText(), QStringLiteral("/dev/no-such-serial-port"));
    QCOMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Ошибка открытия порта"));
    QCOMPARE(window_fixtures::status_bar(window)->message_line()->text(),
        QStringLiteral("Нет устройства /dev/no-such-serial-port"));
    QCOMPARE(window_fixtures::status_bar(window)->panel(0)->toolTip(),
        QStringLiteral(
            "Нет устройства /dev/no-such-serial-port: адаптер не подключён или порт назван неверно."));
    QCOMPARE(window_fixtures::port_lamp(window)->fill(), app::lamp_off);
    QCOMPARE(window_fixtures::port_lamp(window)->description(),
        QStringLiteral("Ошибка открытия порта\n") + window_fixtures::status_bar(window)->panel(0)->toolTip());
    QVERIFY(!window_fixtures::poll_driver(window).running());

    // A port another program holds fails the same way, with its own reason.
    PseudoTerminal board;
    serial::ComPort holder;
    QVERIFY(holder.open(board.slave_path(), 9600));
    app::MainWindow second({"--port", board.slave_path()}, no_system_ports);
    QCOMPARE(window_fixtures::status_bar(second)->text(0), QStringLiteral("Ошибка открытия порта"));
    const QString busy = QStringLiteral("Порт %1 занят другой программой").arg(board.slave_path());
    QCOMPARE(window_fixtures::status_bar(second)->message_line()->text(), busy);
    QVERIFY(
        window_fixtures::status_bar(second)->panel(0)->toolTip().startsWith(busy + QStringLiteral(".\n")));

    // Once the holder lets go, choosing the port again opens it and the reason goes.
    holder.close();
    emit window_fixtures::port_chooser(second)->activated(0);
    QCOMPARE(window_fixtures::status_bar(second)->text(0), QStringLiteral("Порт открыт"));
    QCOMPARE(window_fixtures::status_bar(second)->message_line()->text(), QString());
    QCOMPARE(window_fixtures::status_bar(second)->panel(0)->toolTip(), QString());
}

void tst_main_window::open_failure_texts_data()
{
    using serial::OpenFailure;
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("detail");
    QTest::newRow("busy") << OpenFailure::busy << "Порт ttyUSB0 занят другой программой"
                          << "Порт ttyUSB0 занят другой программой.\nЗакройте её и выберите порт снова.";
    QTest::newRow("no device") << OpenFailure::no_device << "Нет устройства ttyUSB0"
                               << "Нет устройства ttyUSB0: адаптер не подключён или порт назван неверно.";
    QTest::newRow("no permission") << OpenFailure::no_permission
                                   << "Нет прав на порт ttyUSB0: нужна группа dialout"
                                   << "Нет прав на порт ttyUSB0.\nДобавьте пользователя в группу dialout "
                                      "(sudo usermod -aG dialout $USER) и войдите в систему снова.";
    QTest::newRow("other") << OpenFailure::other << "Порт ttyUSB0 не открылся: Input/output error"
                           << "Порт ttyUSB0 не открылся: Input/output error";
}

void tst_main_window::open_failure_texts()
{
    QFETCH(serial::OpenFailure, failure);
    QFETCH(QString, line);
    QFETCH(QString, detail);
    const serial::PortMessage message = serial::open_failure_message(
        failure, QStringLiteral("ttyUSB0"), QStringLiteral("Input/output error"));
    QCOMPARE(message.line, line);
    QCOMPARE(message.detail, detail);
}

void tst_main_window::port_chooser_fits_the_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << "/dev/ttyS0" << false;
    QTest::newRow("wider than the chooser was laid out") << "/dev/ttyUSB_adapter_17" << false;
    QTest::newRow("wider than the bar")
        << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" << true;
}

// Within the port bar, right of the label "Порт:", as wide as the longest name; a name too long
// for the bar loses its middle on the chooser, never its beginning or end, and is whole in the
// tooltip.
void tst_main_window::port_chooser_fits_the_names()
{
    QFETCH(QString, name);
    QFETCH(bool, elided);
    app::MainWindow window({"--port", name}, no_system_ports);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    app::PortChooser &chooser = *window_fixtures::port_chooser(window);
    QCOMPARE(chooser.currentText(), name);
    QCOMPARE(chooser.toolTip(), name);
    QCOMPARE(chooser.geometry().left(), 53);
    QVERIFY(chooser.width() >= 88);
    const int bar_right = window_fixtures::port_bar(window)->width() - 6;
    QCOMPARE(chooser.geometry().right() + 1 == bar_right, elided);
    QVERIFY(chooser.geometry().right() < bar_right);
    const QString shown = chooser.shown_text();
    QCOMPARE(shown != name, elided);
    if (elided) {
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("/dev/")));
        QVERIFY(shown.endsWith(QStringLiteral("port0")));
    }
}

void tst_main_window::bank_file_item_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shown");
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("-f") << QStringList{"-f"} << true;
    QTest::newRow("-f and more") << QStringList{"-f", "x"} << true;
    QTest::newRow("-F") << QStringList{"-F"} << false;
    QTest::newRow("/f") << QStringList{"/f"} << false;
    QTest::newRow("-f second") << QStringList{"x", "-f"} << true;
    QTest::newRow("-f after another option") << QStringList{"--port", "/dev/ttyS1", "-f"} << true;
    QTest::newRow("-f as a port") << QStringList{"--port", "-f"} << false;
}

void tst_main_window::bank_file_item()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    app::MainWindow window(arguments, no_system_ports);
    QCOMPARE(window.bank_file_enabled(), shown);
    QCOMPARE(window_fixtures::mem_map_view(window)->save_bank_action()->isVisible(), shown);
    QVERIFY(window_fixtures::mem_map_view(window)->read_bank_action()->isVisible());
}

void tst_main_window::scaling_rule_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("bezel");
    QTest::addColumn<QRect>("bezel_after");
    QTest::addColumn<QRect>("port_bar");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("lamp");
    QTest::addColumn<int>("font");
    QTest::newRow("start") << QSize(304, 510) << QSize(299, 335) << QRect(0, 2, 303, 340)
                           << QRect(0, 344, 303, 41) << QSize(281, 272) << QPoint(253, 303) << 16;
    QTest::newRow("start, again") << QSize(304, 510) << QSize(303, 340) << QRect(0, 2, 303, 340)
                                  << QRect(0, 344, 303, 41) << QSize(281, 272) << QPoint(253, 303) << 16;
    QTest::newRow("wider and taller") << QSize(600, 800) << QSize(303, 340) << QRect(0, 2, 599, 672)
                                      << QRect(0, 676, 599, 41) << QSize(577, 604) << QPoint(549, 635) << 33;
    QTest::newRow("held by the height")
        << QSize(600, 400) << QSize(303, 340) << QRect(144, 2, 311, 349) << QRect(144, 353, 311, 41)
        << QSize(289, 281) << QPoint(261, 312) << 17;
}

void tst_main_window::scaling_rule()
{
    QFETCH(QSize, area);
    QFETCH(QSize, bezel);
    QFETCH(QRect, bezel_after);
    QFETCH(QRect, port_bar);
    QFETCH(QSize, screen);
    QFETCH(QPoint, lamp);
    QFETCH(int, font);
    const app::TerminalAreaLayout to
        = app::scale_terminal_area(area.width(), area.height(), 41, 2, bezel.width(), bezel.height());
    QCOMPARE(QRect(to.bezel_left, 2, to.bezel_width, to.bezel_height), bezel_after);
    QCOMPARE(QRect(to.port_bar_left, to.port_bar_top, to.port_bar_width, 41), port_bar);
    QCOMPARE(QSize(to.screen_width, to.screen_height), screen);
    QCOMPARE(QPoint(to.lamp_left, to.lamp_top), lamp);
    QCOMPARE(to.font_cell_height, font);
}

void tst_main_window::scaling_follows_the_window()
{
    app::MainWindow window({}, no_system_ports);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window_fixtures::bezel(window)->geometry(), QRect(0, 2, 303, 340));
    QCOMPARE(window_fixtures::port_bar(window)->geometry(), QRect(0, 344, 303, 41));
    QCOMPARE(window_fixtures::terminal_view(window)->geometry(), QRect(11, 30, 281, 272));
    QCOMPARE(window_fixtures::port_lamp(window)->geometry(), QRect(253, 303, 31, 39));
    QCOMPARE(window_fixtures::terminal_view(window)->font_cell_height(), 16);

    window.resize(792 + 296, 529 + 290);
    QCOMPARE(window_fixtures::terminal_area(window)->size(), QSize(600, 800));
    QCOMPARE(window_fixtures::bezel(window)->geometry(), QRect(0, 2, 599, 672));
    QCOMPARE(window_fixtures::terminal_view(window)->geometry(), QRect(11, 30, 577, 604));
    QCOMPARE(window_fixtures::port_lamp(window)->pos(), QPoint(549, 635));
    QCOMPARE(window_fixtures::terminal_view(window)->font_cell_height(), 33);
}

void tst_main_window::board_output_reaches_the_screen()
{
    PseudoTerminal board;
    QVERIFY(board.ok());
    board.write("STALE");
    app::MainWindow window({"--port", board.slave_path()}, no_system_ports);
    QCOMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Порт открыт"));
    QCOMPARE(window_fixtures::port_lamp(window)->fill(), app::lamp_on);
    QVERIFY(window_fixtures::poll_driver(window).running());

    // The board's ODT prompt and an answer, in the board's own characters.
    board.write(bytes_of("0d0a40") + "177560/" + bytes_of("0d0a") + "odt" + bytes_of("e1a4c1"));
    QTRY_COMPARE(screen_line(window, 15), QStringLiteral("ОДТА¤A"));
    QCOMPARE(screen_line(window, 14), QStringLiteral("*177560/\r"));
    // What the board sent before the port was opened is never shown.
    QCOMPARE(screen_line(window, 13), QStringLiteral("\r"));
}

void tst_main_window::keys_reach_the_board()
{
    PseudoTerminal board;
    QVERIFY(board.ok());
    app::MainWindow window({"--port", board.slave_path()}, no_system_ports);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), window_fixtures::terminal_view(window));

    const QList<QPair<Key, int>> keys = {
        {{Qt::Key_A, Qt::NoModifier, 38, "a"}, 'A'},
        {{0x0424, Qt::NoModifier, 38, "ф"}, 'A'}, // Russian layout
        {{Qt::Key_Exclam, Qt::ShiftModifier, 10, "!"}, '1'},
        {{Qt::Key_5, Qt::KeypadModifier, 84, "5"}, '5'},
        {{Qt::Key_Slash, Qt::NoModifier, 61, "/"}, 0xAF},
        {{Qt::Key_Backslash, Qt::NoModifier, 51, "\\"}, 0x8D},
        {{Qt::Key_Return, Qt::NoModifier, 36, "\r"}, 0x0A},
        {{Qt::Key_Backspace, Qt::NoModifier, 22, "\b"}, 0x7F},
        {{Qt::Key_Space, Qt::NoModifier, 65, " "}, -1},
        {{Qt::Key_F1, Qt::NoModifier, 67, ""}, -1},
        {{Qt::Key_F1, Qt::ControlModifier, 67, ""}, 0x12},
        {{Qt::Key_F10, Qt::ControlModifier, 76, ""}, 0x93},
        {{Qt::Key_Control, Qt::ControlModifier, 37, ""}, -1},
        // A letter with Ctrl is the window's, whatever else is held and whatever the layout.
        {{Qt::Key_P, Qt::ControlModifier, 33, "\x10"}, -1},
        {{0x0417, Qt::ControlModifier, 33, "\x10"}, -1},
        {{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 38, ""}, -1},
        {{Qt::Key_1, Qt::ControlModifier, 10, ""}, '1'},
    };
    QByteArray expected;
    for (const auto &[key, byte] : keys) {
        press(window, key);
        if (byte >= 0)
            expected += static_cast<char>(byte);
    }
    QCOMPARE(board.read_exactly(expected.size()), expected);
    QTest::qWait(20);
    QCOMPARE(board.read_available(), QByteArray());
}

void tst_main_window::key_press_takes_focus_and_drops_selection_data()
{
    QTest::addColumn<int>("qt_key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<uint>("keycode");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a key that sends nothing") << int(Qt::Key_F11) << 0 << 95u << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << 0 << 38u << true;
    // Ctrl alone is no key yet: the selection stays for the Ctrl+C that follows.
    QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << 37u << false;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << 50u << false;
}

void tst_main_window::key_press_takes_focus_and_drops_selection()
{
    QFETCH(int, qt_key);
    QFETCH(int, modifiers);
    QFETCH(uint, keycode);
    QFETCH(bool, taken);
    app::MainWindow window({}, no_system_ports);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QByteArray text("SELECT ME");
    window.put_to_screen(
        reinterpret_cast<const std::uint8_t *>(text.constData()), static_cast<int>(text.size()));
    QTest::mousePress(window_fixtures::terminal_view(window), Qt::LeftButton, {}, QPoint(2, 1 + 15 * 16 + 8));
    QTest::mouseMove(window_fixtures::terminal_view(window), QPoint(60, 1 + 15 * 16 + 8));
    QVERIFY(window.terminal_screen().selection().length > 0);
    const int start = window.terminal_screen().selection().start;

    window_fixtures::port_chooser(window)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window_fixtures::port_chooser(window));
    const int length = window.terminal_screen().selection().length;
    press(window, {qt_key, Qt::KeyboardModifiers(modifiers), keycode, ""});
    QCOMPARE(QApplication::focusWidget(),
        taken ? static_cast<QWidget *>(window_fixtures::terminal_view(window))
              : window_fixtures::port_chooser(window));
    QCOMPARE(window.terminal_screen().selection().length, taken ? 0 : length);
    QCOMPARE(window.terminal_screen().selection().start, start);
}

void tst_main_window::changing_port_clears_screen_and_status()
{
    PseudoTerminal first, second;
    app::MainWindow window(
        {"--port", first.slave_path(), "--port", second.slave_path(), "--port", "/dev/no-such-serial-port"},
        no_system_ports);
    QCOMPARE(window_fixtures::port_chooser(window)->count(), 3 + 1); // and "Сетевой порт…"
    first.write("FIRST");
    QTRY_COMPARE(screen_line(window, 15), QStringLiteral("FIRST"));
    window_fixtures::status_bar(window)->set_text(1, QStringLiteral("Банк 1 Страница 0"));

    window_fixtures::port_chooser(window)->setCurrentIndex(1);
    window.open_selected_port();
    QCOMPARE(screen_line(window, 15), QString());
    QCOMPARE(window_fixtures::status_bar(window)->text(1), QString());
    QCOMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Порт открыт"));
    // The first port is free again.
    serial::ComPort other;
    QVERIFY(other.open(first.slave_path(), 9600));
    second.write("SECOND");
    QTRY_COMPARE(screen_line(window, 15), QStringLiteral("SECOND"));

    window_fixtures::port_chooser(window)->setCurrentIndex(2);
    window.open_selected_port();
    QCOMPARE(screen_line(window, 15), QString());
    QCOMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Ошибка открытия порта"));
    QCOMPARE(window_fixtures::port_lamp(window)->fill(), app::lamp_off);
    QVERIFY(!window_fixtures::poll_driver(window).running());
}

void tst_main_window::a_vanished_port_does_not_stop_the_window()
{
    auto board = std::make_unique<PseudoTerminal>();
    app::MainWindow window({"--port", board->slave_path()}, no_system_ports);
    QVERIFY(window_fixtures::poll_driver(window).running());
    board.reset();
    QTRY_COMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Порт потерян"));
    QCOMPARE(window_fixtures::port_lamp(window)->fill(), app::lamp_off);
    QVERIFY(!window_fixtures::poll_driver(window).running());
    QTest::qWait(120);
    press(window, {Qt::Key_A, Qt::NoModifier, 38, "a"});
    QCOMPARE(screen_line(window, 15), QString());
}

// A save that worked names its file on the status line; one that failed offers the dialog
// again, and the next file chosen is the one written.
void tst_main_window::saves_say_where_they_went()
{
    QTemporaryDir folder;
    window_fixtures::AnsweredPrompts prompts;
    prompts.first_file_names = {folder.filePath(QStringLiteral("no-such-folder/image.bin"))};
    prompts.file_name = folder.filePath(QStringLiteral("image.bin"));
    prompts.choose_again = 1;
    app::MainWindow window({"-f"}, no_system_ports);
    window.set_save_prompts(prompts);
    QCOMPARE(window_fixtures::save_image_button(window)->toolTip(),
        QStringLiteral("Сохранить полный образ в файл (Ctrl+S)"));

    window_fixtures::save_image_button(window)->click();
    QCOMPARE(prompts.asked, 2);
    QCOMPARE(prompts.failures.size(), 1);
    QVERIFY(QFileInfo::exists(prompts.file_name));
    QCOMPARE(window_fixtures::status_bar(window)->message_line()->text(),
        QStringLiteral("Полный образ сохранён: image.bin"));
    QCOMPARE(window_fixtures::status_bar(window)->message_line()->toolTip(),
        QDir::toNativeSeparators(prompts.file_name));

    // Failed, and not chosen again: the line says nothing of a save.
    window_fixtures::status_bar(window)->set_message(QString());
    prompts.first_file_names = {folder.filePath(QStringLiteral("no-such-folder/bank.bin"))};
    window.save_bank_file(window_fixtures::mem_map_view(window)->cell(device::slot_of(2, 0))->tag());
    QCOMPARE(prompts.failures.size(), 2);
    QCOMPARE(window_fixtures::status_bar(window)->message_line()->text(), QString());

    prompts.file_name = folder.filePath(QStringLiteral("bank.bin"));
    window.save_bank_file(window_fixtures::mem_map_view(window)->cell(device::slot_of(2, 0))->tag());
    QCOMPARE(window_fixtures::status_bar(window)->message_line()->text(),
        QStringLiteral("Банк сохранён: bank.bin"));
    QCOMPARE(QFileInfo(prompts.file_name).size(), 8192);
}

// "Быстрое чтение с проверкой" in the settings menu: on for a newcomer, and as
// the operator left it for the next start.
void tst_main_window::verified_reads_are_a_kept_setting()
{
    QSettings(QStringLiteral("velestra"), QStringLiteral("velestra")).clear();
    {
        app::MainWindow window({}, no_system_ports);
        QCOMPARE(window_fixtures::settings_button(window)->text(), QStringLiteral("Настройки"));
        QCOMPARE(window_fixtures::settings_button(window)->menu()->actions(),
            QList<QAction *>{window_fixtures::verified_read_action(window)});
        QCOMPARE(window_fixtures::verified_read_action(window)->text(),
            QStringLiteral("Быстрое чтение с проверкой"));
        QVERIFY(window_fixtures::verified_read_action(window)->isCheckable());
        QVERIFY(window_fixtures::verified_read_action(window)->isChecked());
        QVERIFY(window.engine().verified());
        window_fixtures::verified_read_action(window)->trigger();
        QVERIFY(!window.engine().verified());
    }
    for (const bool on : {false, true}) {
        app::MainWindow window({}, no_system_ports);
        QCOMPARE(window_fixtures::verified_read_action(window)->isChecked(), on);
        QCOMPARE(window.engine().verified(), on);
        window_fixtures::verified_read_action(window)->trigger();
    }
}

void tst_main_window::history_is_read_without_a_byte_to_the_board()
{
    PseudoTerminal board;
    app::MainWindow window({"--port", board.slave_path()}, no_system_ports);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QByteArray lines;
    for (int i = 0; i < 40; ++i)
        lines += "LINE " + QByteArray::number(i) + "\r\n";
    board.write(lines);
    QTRY_COMPARE(screen_line(window, 14), QStringLiteral("LINE 39\r"));
    const terminal::Screen &screen = window.terminal_screen();
    QCOMPARE(screen.history_size(), 25);

    press(window, {Qt::Key_PageUp, Qt::ShiftModifier, 112, ""});
    QCOMPARE(screen.view_back(), 15);
    QCOMPARE(screen_line(window, 0), QStringLiteral("LINE 10\r"));
    press(window, {Qt::Key_PageUp, Qt::ShiftModifier, 112, ""});
    QCOMPARE(screen.view_back(), 25);
    press(window, {Qt::Key_PageDown, Qt::ShiftModifier | Qt::KeypadModifier, 117, ""});
    QCOMPARE(screen.view_back(), 10);

    // Three lines a notch of the wheel, down towards the bottom; a sixth of a notch, half a line,
    // waits for the next.
    const QPoint middle = window_fixtures::terminal_view(window)->rect().center();
    auto turn = [&](int delta) {
        QWheelEvent wheel(middle, window_fixtures::terminal_view(window)->mapToGlobal(middle), {}, {0, delta},
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window_fixtures::terminal_view(window), &wheel);
    };
    turn(-120);
    QCOMPARE(screen.view_back(), 7);
    turn(20);
    QCOMPARE(screen.view_back(), 7);
    turn(20);
    QCOMPARE(screen.view_back(), 8);
    QTest::qWait(60);
    QCOMPARE(board.read_available(), QByteArray());

    // "Копировать всё" takes every line kept, the history too.
    QTimer::singleShot(0, &window, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *item : menu->actions()) {
            if (item->text() == QStringLiteral("Копировать всё"))
                item->trigger();
        }
        menu->close();
    });
    QContextMenuEvent context(
        QContextMenuEvent::Mouse, middle, window_fixtures::terminal_view(window)->mapToGlobal(middle));
    QApplication::sendEvent(window_fixtures::terminal_view(window), &context);
    QCOMPARE(QApplication::clipboard()->text(), screen.all_text());
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("LINE 0\r\nLINE 1\r\n")));

    // A key typed goes to the board, and the view back to where the board writes.
    press(window, {Qt::Key_A, Qt::NoModifier, 38, "a"});
    QCOMPARE(screen.view_back(), 0);
    QCOMPARE(board.read_exactly(1), QByteArray("A"));
}

QTEST_MAIN(tst_main_window)
#include "tst_main_window.moc"
