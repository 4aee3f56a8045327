/*
 * Tests the five clicks that start a read from the board, by comparing the whole state around
 * them. The preset helper puts a Rig into the middle of another transfer, apply makes the click,
 * and snapshot turns the engine, scripts, view and load flags into a list of strings. A successful
 * click must give the expected list; a refused one must leave the list as it was. The last case
 * also ticks the engine to see the first byte go out.
 */
#include "odt/read_operations.h"
#include "tst_odt_board.h"

#include <QTest>

using namespace odt_test;
using odt::MemType;
using odt::OdtScripts;
using odt::SendStep;

namespace {

QByteArray text_of(const char16_t *script)
{
    // Characters are copied as stored, without script_byte, so a CR appears in the expected texts
    // as a backslash and not as 0x8D.
    QByteArray bytes;
    for (; *script != u'\0'; ++script)
        bytes.append(static_cast<char>(*script));
    return bytes;
}

// Everything an operation may write, in one comparable record.
QStringList snapshot(Rig &rig)
{
    const odt::TransferEngine &e = rig.engine;
    QStringList s;
    // The order is fixed: fields_set compares by position and reports the index of the first
    // difference. A new field needs its value at the same place in each row there.
    s << QString::number(e.savebank) << QString::number(int(e.send_step)) << QString::number(e.cur_send_char)
      << QString::number(e.cur_saved_bank) << QString::number(e.cur_saved_byte) << QString::number(e.tick_cnt)
      << QString::number(int(e.save_mem_type)) << (e.send_prog ? text_of(e.send_prog) : "null")
      << (e.page_sel ? text_of(e.page_sel) : "null") << text_of(rig.scripts.r1_cmd)
      << text_of(rig.scripts.r4_cmd) << text_of(rig.scripts.page_cmd_lo) << text_of(rig.scripts.page_cmd_hi)
      << rig.view.panel1 << rig.view.panel2 << QString::number(rig.view.wait_cursor)
      << QByteArray(reinterpret_cast<const char *>(rig.store->rom_loaded.data()), 16).toHex();
    return s;
}

// A transfer in the middle of its capture, with a page command chosen.
void preset(Rig &rig)
{
    // Values that differ from those a read starts with, such as 41 and 99, so the snapshot shows
    // whether a click reset a field or left it.
    rig.engine.savebank = 1234;
    rig.engine.send_step = SendStep::idle;
    rig.engine.send_prog = OdtScripts::restart_cmd;
    // Bank 6 uses the high page command, so a later click on a low bank leaves "177770/6" visible
    // in page_cmd_hi.
    rig.engine.page_sel = odt::set_page_select(rig.scripts, 6, 6);
    odt::set_bank_range(rig.scripts, 6);
    rig.engine.cur_send_char = 7;
    rig.engine.cur_saved_bank = 41;
    rig.engine.cur_saved_byte = 99;
    rig.engine.save_mem_type = MemType::setpoints_high;
    // All flags are set, so a click that clears one shows up as a single 00 in the hex text.
    rig.store->rom_loaded.fill(1);
}

// A plain enum, as the value passes through an int column and is cast back in fields_set.
enum Operation { n1, n2, sb4, sb2, sb1 };

void apply(Rig &rig, Operation op, std::int32_t tag, bool port_open)
{
    // The tag matters only to the first two clicks. N1Click is not told whether the port is open,
    // so it has no such precondition to fail.
    switch (op) {
    case n1:
        odt::N1Click(rig.engine, tag);
        return;
    case n2:
        odt::N2Click(rig.engine, tag, port_open);
        return;
    case sb4:
        odt::SpeedButton4Click(rig.engine, port_open);
        return;
    case sb2:
        odt::SpeedButton2Click(rig.engine, port_open);
        return;
    case sb1:
        odt::SpeedButton1Click(rig.engine, port_open);
        return;
    }
}

} // namespace

class tst_read_operations : public QObject {
    Q_OBJECT
private slots:
    void fields_set_data();
    void fields_set();
    void failed_precondition_changes_nothing_data();
    void failed_precondition_changes_nothing();
    void bank_read_without_port_starts_when_opened();
};

void tst_read_operations::fields_set_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QStringList>("expected"); // the snapshot after the operation
    // Two hex digits for each of the 16 flags, all still set.
    const QString loaded = "01010101010101010101010101010101";
    // savebank, send_step, cur_send_char, cur_saved_bank, cur_saved_byte, tick_cnt, save_mem_type,
    // send_prog, page_sel, r1_cmd, r4_cmd, page_cmd_lo, page_cmd_hi, panel 1, panel 2, wait, loaded
    QTest::newRow("N1Click bank 3 page 0")
        << int(n1) << 769
        << QStringList{"0", "1", "0", "24", "0", "0", "3", text_of(OdtScripts::dump_prog), "\\177772/0\\",
               QString("\\R1/060000"), "\\R4/100000", "\\177772/0\\", "\\177770/6\\", "Банк 3 Страница 0",
               "(panel 2)", "1", "01000101010101010101010101010101"};
    // The tag 132613 is 0x020605: page 2, bank 6. This click sends sum_prog and stores no data, so
    // 41 and 99 from the preset remain and no load flag is cleared.
    QTest::newRow("N2Click bank 6 page 2")
        << int(n2) << 132613
        << QStringList{"0", "1", "0", "41", "99", "0", "2", text_of(OdtScripts::sum_prog), "\\177770/2\\",
               QString("\\R1/140000"), "\\R4/160000", "\\177772/0\\", "\\177770/2\\", "Банк 6 Страница 2",
               "(panel 2)", "1", loaded};
    // Bank 2 page 0 gives 2 * 8 + 0 = 16 for cur_saved_bank, and the first load flag is cleared.
    QTest::newRow("SpeedButton4Click")
        << int(sb4) << 0
        << QStringList{"0", "1", "0", "16", "0", "0", "0", text_of(OdtScripts::dump_prog), "\\177772/0\\",
               QString("\\R1/040000"), "\\R4/060000", "\\177772/0\\", "\\177770/6\\", "Банк 2 Страница 0",
               "(panel 2)", "1", "00010101010101010101010101010101"};
    // A setpoint read needs no page, so page_sel, the panels, the load flags and cur_saved_bank
    // stay as they were; only the byte counter is reset and the address range replaced.
    QTest::newRow("SpeedButton2Click")
        << int(sb2) << 0
        << QStringList{"0", "1", "0", "41", "0", "0", "1", text_of(OdtScripts::dump_prog), "\\177770/6\\",
               QString("\\R1/173000"), "\\R4/173020", "\\177772/0\\", "\\177770/6\\", "(panel 1)",
               "(panel 2)", "1", loaded};
    QTest::newRow("SpeedButton1Click")
        << int(sb1) << 0
        << QStringList{"0", "1", "0", "41", "0", "0", "2", text_of(OdtScripts::dump_prog), "\\177770/6\\",
               QString("\\R1/173020"), "\\R4/173040", "\\177772/0\\", "\\177770/6\\", "(panel 1)",
               "(panel 2)", "1", loaded};
}

void tst_read_operations::fields_set()
{
    QFETCH(int, op);
    QFETCH(int, tag);
    QFETCH(QStringList, expected);
    Rig rig;
    preset(rig);
    apply(rig, Operation(op), tag, true);
    const QStringList actual = snapshot(rig);
    // Compared one by one so that a failure names the field's index and its actual value.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(actual[i] == expected[i], qPrintable(QString("field %1: %2").arg(i).arg(actual[i])));
}

void tst_read_operations::failed_precondition_changes_nothing_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("port_open");
    QTest::addColumn<bool>("no_rom");
    QTest::newRow("N1Click, no cell with the tag") << int(n1) << tag_of(7, 3, 1) << true << false;
    QTest::newRow("N2Click, tag 0") << int(n2) << 0 << true << false;
    QTest::newRow("N2Click, port closed") << int(n2) << 769 << false << false;
    QTest::newRow("SpeedButton4Click, port closed") << int(sb4) << 0 << false << false;
    // The port is open in this row, so the missing ROM is the only reason to refuse.
    QTest::newRow("SpeedButton4Click, configuration without ROM") << int(sb4) << 0 << true << true;
    QTest::newRow("SpeedButton2Click, port closed") << int(sb2) << 0 << false << false;
    QTest::newRow("SpeedButton1Click, port closed") << int(sb1) << 0 << false << false;
}

// The running transfer is not disturbed, and nothing is said.
void tst_read_operations::failed_precondition_changes_nothing()
{
    QFETCH(int, op);
    QFETCH(int, tag);
    QFETCH(bool, port_open);
    QFETCH(bool, no_rom);
    Rig rig(no_rom ? config_17 : config_1);
    preset(rig);
    // Taken after the preset, so even a partial write before the refusal would make the two lists
    // differ.
    const QStringList before = snapshot(rig);
    apply(rig, Operation(op), tag, port_open);
    QCOMPARE(snapshot(rig), before);
    QCOMPARE(rig.view.boxes.size(), 0);
}

void tst_read_operations::bank_read_without_port_starts_when_opened()
{
    Rig rig;
    rig.board.open = false;
    // The read is prepared in full although the port is closed: the wait cursor is on and the
    // first script, R1, is next.
    odt::N1Click(rig.engine, 769);
    QVERIFY(rig.view.wait_cursor);
    QCOMPARE(rig.engine.send_step, SendStep::r1);
    // With the port closed the poll timer does not run; the first tick after
    // opening types the first byte.
    rig.board.open = true;
    rig.tick();
    // One tick types one byte, here the CR that begins the R1 command.
    QCOMPARE(rig.board.wire, QByteArray("\x8D"));
}

QTEST_GUILESS_MAIN(tst_read_operations)
#include "tst_read_operations.moc"
