// What each of the operator's commands sets in the engine, that a command
// whose precondition fails leaves everything as it was, and that one given while
// another transfer runs is refused with the reason.
#include "odt/transfer_engine.h"
#include "tst_odt_board.h"

#include <QTest>

using namespace odt_test;
using device::cell_tag;
using device::slot_of;
using odt::OdtScripts;
using Receive = odt::TransferEngine::Receive;
using SendStep = odt::ScriptSender::Step;
using Target = odt::TransferEngine::Target;

namespace {

// Narrows each char16_t unit to one byte, which loses nothing for ASCII text such as the command
// scripts compared here. A null pointer ends the loop at once and gives an empty array, so a
// script not yet chosen can still be captured.
QByteArray text_of(const char16_t *script)
{
    QByteArray bytes;
    for (; script && *script != u'\0'; ++script)
        bytes.append(static_cast<char>(*script));
    return bytes;
}

// Everything a command may write, by name.
struct State {
    Receive receive;
    int remaining;
    SendStep send_step;
    int script_pos;
    int slot;
    int captured;
    odt::TransferTime last_heard;
    Target target;
    QByteArray program, page_script, r1, r4, page_lo, page_hi;
    QString panel1, panel2;
    bool wait_cursor;
    QByteArray loaded;

    // Compares member by member; a difference in a single field makes two snapshots unequal.
    bool operator==(const State &) const = default;
};

// The return is a positional aggregate initialisation: its values must stay in the order in which
// State declares its members. Two neighbours of the same type, such as slot and captured, could be
// swapped without a compile error.
State state_of(const Rig &rig)
{
    const odt::TransferEngine &e = rig.engine;
    const OdtScripts &scripts = e.sender().scripts();
    return {e.receive(), e.remaining(), e.sender().step(), e.sender().script_pos(), e.slot(), e.captured(),
        e.last_heard(), e.target(), text_of(e.sender().program()), text_of(e.sender().page_script()),
        text_of(scripts.r1_cmd), text_of(scripts.r4_cmd), text_of(scripts.page_cmd_lo),
        text_of(scripts.page_cmd_hi), rig.view.panel1, rig.view.panel2, rig.view.wait_cursor,
        QByteArray(reinterpret_cast<const char *>(rig.store->rom_loaded.data()), 16).toHex()};
}

// After a read of bank 6 page 6 has chosen a page command, a setpoint read of
// the low half, whole; every chip loaded, and the panels as nobody wrote them.
// Or the setpoint read in the middle of its capture, 5 of its 16 bytes in.
constexpr int preset_slot = slot_of(6, 6);
constexpr int preset_captured = 5;

// Gives the fields values that a command's own writes can be told from. The bank read runs first
// because it sets the slot and page command, which the setpoint read after it leaves in place; the
// setpoint read then sets the target and the captured count.
void preset(Rig &rig, bool with_rom, bool capturing = false)
{
    if (with_rom) {
        // Skipped for a configuration without ROM, where there is no bank to read.
        rig.engine.start_bank_read(cell_tag(15, 6, 6));
        rig.run_until([&] { return rig.idle(); });
    }
    if (capturing) {
        // The board's own echo of P is switched off so that the test can send P itself, followed
        // by just part of the data. The transfer then stays open in mid-capture: 16 - 5 leaves 11
        // bytes remaining.
        rig.board.echo_p = false;
        rig.engine.start_setpoint_read(device::SetpointHalf::low);
        rig.run_until([&] { return rig.waiting(); });
        rig.board.send("P" + QByteArray(preset_captured, '\x11'));
        rig.tick();
    } else {
        rig.engine.start_setpoint_read(device::SetpointHalf::low);
        // Besides an idle engine, the board's output must be drained, or leftover bytes could
        // reach the command under test.
        rig.run_until([&] { return rig.idle() && rig.board.out.empty(); });
    }
    // The flags and panels are overwritten last, since the transfers above write to them too.
    // Filled with ones, a flag that a command clears shows up as 00.
    rig.store->rom_loaded.fill(1);
    rig.view.panel1 = QStringLiteral("(panel 1)");
    rig.view.panel2 = QStringLiteral("(panel 2)");
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a test once per row of the slot
// with the same name plus _data. Each call builds its own Rig, so no engine state passes from one
// row to the next.
class tst_transfer_operations : public QObject {
    Q_OBJECT
private slots:
    void preset_is_a_capture();
    void fields_set_data();
    void fields_set();
    void failed_precondition_changes_nothing_data();
    void failed_precondition_changes_nothing();
    void refused_while_another_runs_data();
    void refused_while_another_runs();
    void bank_read_without_port_starts_when_opened();
};

// Guards the other tests: if the preset stopped short of a capture, the refusal rows that rely on
// it would be testing something else.
void tst_transfer_operations::preset_is_a_capture()
{
    Rig rig(config_13);
    preset(rig, true, true);
    const State state = state_of(rig);
    QCOMPARE(state.receive, Receive::capturing);
    QCOMPARE(state.remaining, 16 - preset_captured);
    QCOMPARE(state.slot, preset_slot);
    QCOMPARE(state.captured, preset_captured);
    QCOMPARE(state.target, Target::setpoints_low);
    QCOMPARE(state.page_script, QByteArray("\\177770/6\\"));
}

void tst_transfer_operations::fields_set_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("captured");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QByteArray>("page_script");
    QTest::addColumn<QByteArray>("r1");
    QTest::addColumn<QByteArray>("r4");
    QTest::addColumn<QByteArray>("page_hi");
    QTest::addColumn<QString>("panel1");
    QTest::addColumn<QByteArray>("loaded");
    const QByteArray dump = text_of(OdtScripts::dump_prog);
    const QByteArray all = "01010101010101010101010101010101";
    // Addresses are octal and a bank spans 020000, so bank 3 starts at 3 * 020000 = 060000 and R4
    // holds the end, 100000. The command goes into the low page script, and the high one keeps the
    // preset's page 6. Flag 1, for chip 1, is cleared.
    QTest::newRow("bank read, bank 3 page 0")
        << Operation::bank_read << cell_tag(1, 3, 0) << slot_of(3, 0) << 0 << Target::one_chip << dump
        << QByteArray("\\177772/0\\") << QByteArray("\\R1/060000") << QByteArray("\\R4/100000")
        << QByteArray("\\177770/6\\") << QString("Банк 3 Страница 0")
        << QByteArray("01000101010101010101010101010101");
    // A checksum captures no data: slot, captured count, target and load flags keep their preset
    // values, while the program, page command, addresses and panel 1 change.
    QTest::newRow("board checksum, bank 6 page 2")
        << Operation::board_checksum << cell_tag(11, 6, 2) << preset_slot << 16 << Target::setpoints_low
        << text_of(OdtScripts::sum_prog) << QByteArray("\\177770/2\\") << QByteArray("\\R1/140000")
        << QByteArray("\\R4/160000") << QByteArray("\\177770/2\\") << QString("Банк 6 Страница 2") << all;
    // Begins with bank 2 page 0, hence the start address 2 * 020000 = 040000, and clears flag 0
    // alone; the other chips' flags are still set at this point.
    QTest::newRow("read all") << Operation::read_all << 0 << slot_of(2, 0) << 0 << Target::run_chip << dump
                              << QByteArray("\\177772/0\\") << QByteArray("\\R1/040000")
                              << QByteArray("\\R4/060000") << QByteArray("\\177770/6\\")
                              << QString("Банк 2 Страница 0")
                              << QByteArray("00010101010101010101010101010101");
    // The range 173000 to 173020 is octal 20, that is 16 bytes, and the high half starts where the
    // low one ends. Slot, page scripts, panel 1 and load flags stay as preset; the captured count
    // goes from 16 back to 0.
    QTest::newRow("setpoints, low half")
        << Operation::setpoints_low << 0 << preset_slot << 0 << Target::setpoints_low << dump
        << QByteArray("\\177770/6\\") << QByteArray("\\R1/173000") << QByteArray("\\R4/173020")
        << QByteArray("\\177770/6\\") << QString("(panel 1)") << all;
    QTest::newRow("setpoints, high half")
        << Operation::setpoints_high << 0 << preset_slot << 0 << Target::setpoints_high << dump
        << QByteArray("\\177770/6\\") << QByteArray("\\R1/173020") << QByteArray("\\R4/173040")
        << QByteArray("\\177770/6\\") << QString("(panel 1)") << all;
}

// Every command starts typing its first script at once and shows the wait
// cursor; panel 2 is left alone.
void tst_transfer_operations::fields_set()
{
    QFETCH(Operation, operation);
    QFETCH(int, tag);
    Rig rig(config_13);
    preset(rig, true);
    // Taken before the command, to show that starting one does not count as hearing from the
    // board.
    const odt::TransferTime heard = rig.engine.last_heard();
    // An empty string means the command was accepted; a refusal returns its reason instead.
    QCOMPARE(start(rig.engine, operation, tag), QString());
    const State state = state_of(rig);
    QCOMPARE(state.receive, Receive::terminal);
    QCOMPARE(state.remaining, 0);
    QCOMPARE(state.send_step, SendStep::r1);
    QCOMPARE(state.script_pos, 0);
    QCOMPARE(state.last_heard, heard);
    QTEST(state.slot, "slot");
    QTEST(state.captured, "captured");
    QTEST(state.target, "target");
    QTEST(state.program, "program");
    QTEST(state.page_script, "page_script");
    QTEST(state.r1, "r1");
    QTEST(state.r4, "r4");
    // Needs no column, as the low page command is for page 0 in all five rows, whether the command
    // wrote it or left it.
    QCOMPARE(state.page_lo, QByteArray("\\177772/0\\"));
    QTEST(state.page_hi, "page_hi");
    QTEST(state.panel1, "panel1");
    QCOMPARE(state.panel2, QString("(panel 2)"));
    QVERIFY(state.wait_cursor);
    QTEST(state.loaded, "loaded");
    QCOMPARE(rig.view.boxes.size(), 0);
}

// Each row breaks one precondition. A bank read with the port closed has no row here because it
// does start, as bank_read_without_port_starts_when_opened shows.
void tst_transfer_operations::failed_precondition_changes_nothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("port_open");
    QTest::addColumn<int>("configuration");
    QTest::newRow("bank read, no cell with the tag")
        << Operation::bank_read << cell_tag(7, 3, 1) << true << config_13;
    QTest::newRow("board checksum, tag 0") << Operation::board_checksum << 0 << true << config_13;
    QTest::newRow("board checksum, port closed")
        << Operation::board_checksum << cell_tag(1, 3, 0) << false << config_13;
    QTest::newRow("read all, port closed") << Operation::read_all << 0 << false << config_13;
    QTest::newRow("read all, configuration without ROM") << Operation::read_all << 0 << true << config_17;
    QTest::newRow("setpoints low, port closed") << Operation::setpoints_low << 0 << false << config_13;
    QTest::newRow("setpoints high, port closed") << Operation::setpoints_high << 0 << false << config_13;
}

// Nothing is disturbed, and nothing is said.
void tst_transfer_operations::failed_precondition_changes_nothing()
{
    QFETCH(Operation, operation);
    QFETCH(int, tag);
    QFETCH(bool, port_open);
    QFETCH(int, configuration);
    Rig rig(configuration);
    preset(rig, configuration != config_17);
    const State before = state_of(rig);
    // The port is closed only after the preset, whose transfers need the board to answer.
    rig.board.open = port_open;
    // The returned text is not checked; the test rests on the snapshot and on no message box
    // having been shown.
    start(rig.engine, operation, tag);
    QCOMPARE(state_of(rig), before);
    QCOMPARE(rig.view.boxes.size(), 0);
}

void tst_transfer_operations::refused_while_another_runs_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("capturing"); // else typing the board checksum's scripts
    // Five commands in two situations give ten rows.
    for (const bool capturing : {true, false}) {
        const char *what = capturing ? "during a capture" : "while typing";
        QTest::addRow("bank read %s", what) << Operation::bank_read << cell_tag(1, 3, 0) << capturing;
        QTest::addRow("board checksum %s", what)
            << Operation::board_checksum << cell_tag(1, 3, 0) << capturing;
        QTest::addRow("read all %s", what) << Operation::read_all << 0 << capturing;
        QTest::addRow("setpoints, low half, %s", what) << Operation::setpoints_low << 0 << capturing;
        QTest::addRow("setpoints, high half, %s", what) << Operation::setpoints_high << 0 << capturing;
    }
}

// A command given while another transfer types or captures is refused with the
// reason: what runs goes on as it was, and nothing more is typed.
void tst_transfer_operations::refused_while_another_runs()
{
    QFETCH(Operation, operation);
    QFETCH(int, tag);
    QFETCH(bool, capturing);
    Rig rig(config_13);
    if (capturing) {
        preset(rig, true, true);
    } else {
        rig.engine.start_board_checksum(cell_tag(15, 6, 6));
        // Stops in the middle of a script: the R4 command, such as \R4/160000, has ten characters,
        // and position 7 lies within it. A command that wrongly restarted the sender would move
        // the step or the position and so change the snapshot.
        rig.run_until([&] {
            return rig.engine.sender().step() == SendStep::r4 && rig.engine.sender().script_pos() == 7;
        });
    }
    const State before = state_of(rig);
    // The bytes sent to the board are not part of State, so their count is kept separately.
    const int wire = int(rig.board.wire.size());
    QCOMPARE(start(rig.engine, operation, tag),
        QStringLiteral("Идёт чтение: следующее возможно после его окончания."));
    QCOMPARE(state_of(rig), before);
    QCOMPARE(rig.board.wire.size(), wire);
    QCOMPARE(rig.view.boxes.size(), 0);
}

// The read is accepted with the port closed and stays at the start of its first script until the
// port opens.
void tst_transfer_operations::bank_read_without_port_starts_when_opened()
{
    Rig rig;
    rig.board.open = false;
    rig.engine.start_bank_read(cell_tag(1, 3, 0));
    QVERIFY(rig.view.wait_cursor);
    QCOMPARE(rig.engine.sender().step(), SendStep::r1);
    // With the port closed the poll timer does not run; the first tick after
    // opening types the first byte.
    rig.board.open = true;
    rig.tick();
    // 0x8D is a carriage return, 0x0D, with the top bit set. The R1 script begins with a
    // backslash, so that character is not sent as itself.
    QCOMPARE(rig.board.wire, QByteArray("\x8D"));
}

// Runs under QCoreApplication, so no display is needed; the panels, cursor and message boxes are
// plain fields of the rig's view.
QTEST_GUILESS_MAIN(tst_transfer_operations)
#include "tst_transfer_operations.moc"
