#include "app/main.h"
#include "app/port_lamp.h"
#include "app/status_bar.h"
#include "app/terminal_scaling.h"
#include "app/terminal_view.h"
#include "device/mem_cell.h"
#include "device/mem_map_view.h"
#include "serial/comport.h"

#include "pseudo_terminal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

void no_system_ports(QStringList &) { }

struct Key {
    int qt_key;
    Qt::KeyboardModifiers modifiers;
    quint32 keycode; // XKB keycode: the physical key
    QString text;
};

// A key press as the X11 platform delivers it: the focused control gets it,
// with the physical key in the native scan code.
void press(TForm1 &form, const Key &key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
    QKeyEvent event(QEvent::KeyPress, key.qt_key, key.modifiers, key.keycode, 0, 0, key.text);
    QApplication::sendEvent(target, &event);
}

QByteArray bytes_of(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

QString screen_line(const TForm1 &form, int index)
{
    return form.terminal_screen().line(index);
}

} // namespace

class tst_main_window : public QObject {
    Q_OBJECT
private slots:
    void layout_at_start();
    void no_port();
    void a_port_that_fails_to_open();
    void bank_file_item_data();
    void bank_file_item();
    void scaling_rule_data();
    void scaling_rule();
    void scaling_follows_the_window();
    void board_output_reaches_the_screen();
    void keys_reach_the_board();
    void key_press_takes_focus_and_drops_selection();
    void changing_port_clears_screen_and_status();
    void a_vanished_port_does_not_stop_the_window();
};

void tst_main_window::layout_at_start()
{
    TForm1 form({}, no_system_ports);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Велестра v 1.3.1"));
    QCOMPARE(form.size(), QSize(792, 529));
    QCOMPARE(form.minimumSize(), QSize(792, 529));
    QCOMPARE(form.StatusBar1->geometry(), QRect(0, 510, 792, 19));
    QCOMPARE(form.Panel2->geometry(), QRect(304, 0, 488, 510));
    QCOMPARE(form.Panel3->geometry(), QRect(0, 0, 304, 510));
    QCOMPARE(form.SpeedButton3->geometry(), QRect(3, 4, 35, 33));
    QCOMPARE(form.PageControl1->count(), 2);
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("Математическое обеспечение"));
    QCOMPARE(form.PageControl1->tabText(1), QStringLiteral("Блок уставок"));
    QCOMPARE(form.Timer1->interval(), 50);
    QCOMPARE(form.Timer1->timerType(), Qt::PreciseTimer);
    QCOMPARE(form.TabSheet1->N1->text(), QStringLiteral("Считать содержимое банка"));
    QCOMPARE(form.TabSheet1->N2->text(), QStringLiteral("Расчитать контрольную сумму банка в ЧПУ"));
    QCOMPARE(form.TabSheet1->N3->text(), QStringLiteral("Сохранить содержимое банка в файл"));
    // Configuration "1" is drawn over a reset store: chip 0 at bank 2 page 0, blue and unread.
    QCOMPARE(form.TabSheet1->selected_configuration(), 0);
    QCOMPARE(form.TabSheet1->slot_tag(device::slot_of(2, 0)), 512);
    QCOMPARE(form.TabSheet1->mem_bank_controls[device::slot_of(2, 0)]->cell_text(),
        QStringLiteral("ППЗУ\n\r177777"));
    for (int i = 0; i < terminal::screen_lines; ++i)
        QCOMPARE(screen_line(form, i), QString());
}

void tst_main_window::no_port()
{
    TForm1 form({}, no_system_ports);
    QCOMPARE(form.ComboBox1->count(), 0);
    QCOMPARE(form.StatusBar1->text(0), QStringLiteral("Нет доступного порта"));
    QCOMPARE(form.Shape1->fill(), app::lamp_off);
    QVERIFY(!form.Timer1->isActive());
    QVERIFY(!form.link().is_open());
    // Keys go nowhere, and nothing breaks.
    press(form, {Qt::Key_A, Qt::NoModifier, 38, "a"});
}

void tst_main_window::a_port_that_fails_to_open()
{
    TForm1 form({"--port", "/dev/no-such-serial-port"}, no_system_ports);
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("/dev/no-such-serial-port"));
    QCOMPARE(form.StatusBar1->text(0), QStringLiteral("Ошибка открытия порта"));
    QVERIFY(!form.StatusBar1->panel(0)->toolTip().isEmpty());
    QCOMPARE(form.Shape1->fill(), app::lamp_off);
    QVERIFY(!form.Timer1->isActive());

    // A port another program holds fails the same way, with its own reason.
    PseudoTerminal board;
    serial::ComPort holder;
    QVERIFY(holder.open(board.slave_path(), 9600));
    TForm1 second({"--port", board.slave_path()}, no_system_ports);
    QCOMPARE(second.StatusBar1->text(0), QStringLiteral("Ошибка открытия порта"));
    QVERIFY(second.StatusBar1->panel(0)->toolTip() != form.StatusBar1->panel(0)->toolTip());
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
    TForm1 form(arguments, no_system_ports);
    QCOMPARE(form.bank_file_enabled(), shown);
    QCOMPARE(form.TabSheet1->N3->isVisible(), shown);
    QVERIFY(form.TabSheet1->N1->isVisible());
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
    TForm1 form({}, no_system_ports);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.Panel4->geometry(), QRect(0, 2, 303, 340));
    QCOMPARE(form.Panel1->geometry(), QRect(0, 344, 303, 41));
    QCOMPARE(form.Memo1->geometry(), QRect(11, 30, 281, 272));
    QCOMPARE(form.Shape1->geometry(), QRect(253, 303, 31, 39));
    QCOMPARE(form.Memo1->font_cell_height(), 16);

    form.resize(792 + 296, 529 + 290);
    QCOMPARE(form.Panel3->size(), QSize(600, 800));
    QCOMPARE(form.Panel4->geometry(), QRect(0, 2, 599, 672));
    QCOMPARE(form.Memo1->geometry(), QRect(11, 30, 577, 604));
    QCOMPARE(form.Shape1->pos(), QPoint(549, 635));
    QCOMPARE(form.Memo1->font_cell_height(), 33);
}

void tst_main_window::board_output_reaches_the_screen()
{
    PseudoTerminal board;
    QVERIFY(board.ok());
    board.write("STALE");
    TForm1 form({"--port", board.slave_path()}, no_system_ports);
    QCOMPARE(form.StatusBar1->text(0), QStringLiteral("Порт открыт"));
    QCOMPARE(form.Shape1->fill(), app::lamp_on);
    QVERIFY(form.Timer1->isActive());

    // The board's ODT prompt and an answer, in the board's own characters.
    board.write(bytes_of("0d0a40") + "177560/" + bytes_of("0d0a") + "odt" + bytes_of("e1a4c1"));
    QTRY_COMPARE(screen_line(form, 15), QStringLiteral("ОДТА¤A"));
    QCOMPARE(screen_line(form, 14), QStringLiteral("*177560/\r"));
    // What the board sent before the port was opened is never shown.
    QCOMPARE(screen_line(form, 13), QStringLiteral("\r"));
}

void tst_main_window::keys_reach_the_board()
{
    PseudoTerminal board;
    QVERIFY(board.ok());
    TForm1 form({"--port", board.slave_path()}, no_system_ports);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Memo1);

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
    };
    QByteArray expected;
    for (const auto &[key, byte] : keys) {
        press(form, key);
        if (byte >= 0)
            expected += static_cast<char>(byte);
    }
    QCOMPARE(board.read_exactly(expected.size()), expected);
    QTest::qWait(20);
    QCOMPARE(board.read_available(), QByteArray());
}

void tst_main_window::key_press_takes_focus_and_drops_selection()
{
    TForm1 form({}, no_system_ports);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QByteArray text("SELECT ME");
    form.put_to_screen(
        reinterpret_cast<const std::uint8_t *>(text.constData()), static_cast<int>(text.size()));
    QTest::mousePress(form.Memo1, Qt::LeftButton, {}, QPoint(2, 1 + 15 * 16 + 8));
    QTest::mouseMove(form.Memo1, QPoint(60, 1 + 15 * 16 + 8));
    QVERIFY(form.terminal_screen().selection().length > 0);
    const int start = form.terminal_screen().selection().start;

    form.ComboBox1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form.ComboBox1);
    press(form, {Qt::Key_Shift, Qt::ShiftModifier, 50, ""});
    QCOMPARE(QApplication::focusWidget(), form.Memo1);
    QCOMPARE(form.terminal_screen().selection().length, 0);
    QCOMPARE(form.terminal_screen().selection().start, start);
}

void tst_main_window::changing_port_clears_screen_and_status()
{
    PseudoTerminal first, second;
    TForm1 form(
        {"--port", first.slave_path(), "--port", second.slave_path(), "--port", "/dev/no-such-serial-port"},
        no_system_ports);
    QCOMPARE(form.ComboBox1->count(), 3);
    first.write("FIRST");
    QTRY_COMPARE(screen_line(form, 15), QStringLiteral("FIRST"));
    form.StatusBar1->set_text(1, QStringLiteral("Банк 1 Страница 0"));

    form.ComboBox1->setCurrentIndex(1);
    form.ComboBox1Change();
    QCOMPARE(screen_line(form, 15), QString());
    QCOMPARE(form.StatusBar1->text(1), QString());
    QCOMPARE(form.StatusBar1->text(0), QStringLiteral("Порт открыт"));
    // The first port is free again.
    serial::ComPort other;
    QVERIFY(other.open(first.slave_path(), 9600));
    second.write("SECOND");
    QTRY_COMPARE(screen_line(form, 15), QStringLiteral("SECOND"));

    form.ComboBox1->setCurrentIndex(2);
    form.ComboBox1Change();
    QCOMPARE(screen_line(form, 15), QString());
    QCOMPARE(form.StatusBar1->text(0), QStringLiteral("Ошибка открытия порта"));
    QCOMPARE(form.Shape1->fill(), app::lamp_off);
    QVERIFY(!form.Timer1->isActive());
}

void tst_main_window::a_vanished_port_does_not_stop_the_window()
{
    auto board = std::make_unique<PseudoTerminal>();
    TForm1 form({"--port", board->slave_path()}, no_system_ports);
    QVERIFY(form.Timer1->isActive());
    board.reset();
    QTRY_VERIFY(!form.StatusBar1->panel(0)->toolTip().isEmpty());
    QCOMPARE(form.StatusBar1->text(0), QStringLiteral("Порт открыт"));
    QTest::qWait(120);
    press(form, {Qt::Key_A, Qt::NoModifier, 38, "a"});
    QCOMPARE(screen_line(form, 15), QString());
}

QTEST_MAIN(tst_main_window)
#include "tst_main_window.moc"
