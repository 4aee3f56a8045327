// The script sender on its own, byte by byte on a recorded line: what it types
// for each program and window, a keystroke a tick at the plain pace, where the
// program's output starts, checked steps that wait for every answer and for the
// halt message after a program, and when an unanswered board ends them.
#include "device/board_facts.h"
#include "odt/odt_scripts.h"
#include "odt/script_sender.h"
#include "serial/byte_link.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using odt::OdtScripts;
using odt::ScriptSender;
using odt::TransferTime;
using Sent = ScriptSender::Sent;
using Status = ScriptSender::Status;
using Step = ScriptSender::Step;

namespace {

QByteArray wire_of(const char16_t *script)
{
    QByteArray bytes;
    for (; *script != u'\0'; ++script)
        bytes.append(static_cast<char>(odt::script_byte(*script)));
    return bytes;
}

// A line that writes down what is typed and, when `console` is set, answers each
// keystroke as the board's console does: its echo, after "/" the location's
// contents and a blank, after CR a new line and the prompt.
class RecordedLine : public serial::ByteLink {
public:
    QByteArray wire;
    bool console = false;
    QByteArray answer; // what the board has sent and the sender has not heard yet

    bool is_open() const override { return true; }
    int read(std::uint8_t *, int) override { return 0; }
    void write_byte(std::uint8_t byte) override
    {
        wire.append(static_cast<char>(byte));
        if (!console)
            return;
        const char c = static_cast<char>(byte & 0x7F);
        answer += c == '\r' ? QByteArray("\r\n@") : c == '/' ? QByteArray("/000000 ") : QByteArray(1, c);
    }
};

struct Rig {
    RecordedLine line;
    ScriptSender sender{line};
    TransferTime now{};
    TransferTime heard{};

    // The sender hears what the board has sent, then types if it is due.
    Sent step(TransferTime dt)
    {
        now += dt;
        if (!line.answer.isEmpty()) {
            hear(line.answer);
            line.answer.clear();
        }
        return sender.type_due(now);
    }
    int hear(const QByteArray &bytes)
    {
        heard = now;
        return sender.heard(
            reinterpret_cast<const std::uint8_t *>(bytes.constData()), int(bytes.size()), now);
    }
};

// The programs a row may type, by name.
const char16_t *program_named(const QByteArray &name)
{
    if (name == "dump")
        return OdtScripts::dump_prog;
    if (name == "restart")
        return OdtScripts::restart_cmd;
    return OdtScripts::sum_prog;
}

} // namespace

class tst_script_sender : public QObject {
    Q_OBJECT
private slots:
    void types_a_keystroke_a_tick_data();
    void types_a_keystroke_a_tick();
    void the_echoed_p_starts_the_program_data();
    void the_echoed_p_starts_the_program();
    void a_program_that_does_not_start_is_unanswered();
    void checked_steps_wait_for_every_answer_data();
    void checked_steps_wait_for_every_answer();
    void after_a_checked_program_its_halt_message_data();
    void after_a_checked_program_its_halt_message();
};

void tst_script_sender::types_a_keystroke_a_tick_data()
{
    QTest::addColumn<int>("bank"); // -1: the first setpoint half, no bank selected before
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<Step>("first");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("silent_ticks"); // the steps that meet a script's NUL
    // A backslash stands for the CR, which goes out as 0x8D.
    const auto typed = [](const char *text) { return QByteArray(text).replace('\\', '\x8D'); };
    const QByteArray dump = wire_of(OdtScripts::dump_prog);
    QTest::newRow("bank 3 page 0") << 3 << 0 << QByteArray("dump") << Step::r1
                                   << typed("\\R1/060000\\R4/100000\\177772/0\\") + dump << 3;
    QTest::newRow("bank 6 page 2") << 6 << 2 << QByteArray("dump") << Step::r1
                                   << typed("\\R1/140000\\R4/160000\\177770/2\\") + dump << 3;
    QTest::newRow("setpoints, no page command: a silent tick in its place")
        << -1 << 0 << QByteArray("dump") << Step::r1 << typed("\\R1/173000\\R4/173020") + dump << 3;
    QTest::newRow("a run's further chip") << 2 << 0 << QByteArray("restart") << Step::r1
                                          << typed("\\R1/040000\\R4/060000\\177772/0\\\\R7/200\\P") << 3;
    QTest::newRow("checksum: R0 shown after the program")
        << 5 << 3 << QByteArray("checksum") << Step::r1
        << typed("\\R1/120000\\R4/140000\\177770/3\\") + wire_of(OdtScripts::sum_prog) + typed("\\  R0/\\")
        << 4;
}

// One keystroke per 50 ms tick and one tick for every script's NUL; what is
// left to type counts down with every keystroke.
void tst_script_sender::types_a_keystroke_a_tick()
{
    QFETCH(int, bank);
    QFETCH(int, page);
    QFETCH(QByteArray, program);
    QFETCH(Step, first);
    QFETCH(QByteArray, wire);
    QFETCH(int, silent_ticks);
    Rig rig;
    if (bank >= 0)
        rig.sender.select_bank(bank, page);
    else
        rig.sender.select_range(device::setpoint_base, device::setpoint_middle);
    const char16_t *script = program_named(program);
    rig.sender.type_program(script, first);
    const bool checksum = !odt::ends_in_capture(script);
    const int keystrokes = int(wire.size()) - (checksum ? int(wire_of(OdtScripts::show_r0_cmd).size()) : 0);
    QCOMPARE(rig.sender.keystrokes_left(), keystrokes);
    QCOMPARE(rig.sender.start_keystrokes(script, first), keystrokes);

    int ticks = 0;
    Sent last = Sent::nothing;
    while (rig.sender.status() == Status::typing && ticks < 1000) {
        last = rig.step(odt::poll_interval);
        ++ticks;
        QCOMPARE(rig.sender.type_due(rig.now + odt::poll_interval - 1ms), Sent::nothing);
        const int typed = int(rig.line.wire.size());
        if (rig.sender.step() != Step::show_r0 && typed <= keystrokes)
            QCOMPARE(rig.sender.keystrokes_left(), keystrokes - typed);
    }
    QCOMPARE(rig.line.wire.toHex(' '), wire.toHex(' '));
    QCOMPARE(ticks, int(wire.size()) + silent_ticks);
    QCOMPARE(rig.sender.step(), Step::idle);
    QCOMPARE(rig.sender.status(), checksum ? Status::idle : Status::awaiting_start);
    QCOMPARE(last, checksum ? Sent::finished : Sent::keystroke);
    QCOMPARE(rig.sender.last_typed(), checksum ? rig.now - odt::poll_interval : rig.now);
    QCOMPARE(
        rig.sender.next_due(), checksum ? odt::never_due : rig.now + odt::marker_patience + TransferTime(1));
}

void tst_script_sender::the_echoed_p_starts_the_program_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<int>("console"); // bytes of the chunk that are the console's
    QTest::newRow("marker first") << QByteArray("P\x01P\x02") << 1;
    QTest::newRow("after a late prompt") << QByteArray("\r\n@P\x50\x50") << 4;
    QTest::newRow("marker last") << QByteArray("\r\n@P") << 4;
    QTest::newRow("no marker yet") << QByteArray("\r\n@\x13\xD0") << 5;
}

// Only a "P" after the program is typed starts it; from then on the bytes are
// the program's, up to its end.
void tst_script_sender::the_echoed_p_starts_the_program()
{
    QFETCH(QByteArray, chunk);
    QFETCH(int, console);
    Rig rig;
    rig.sender.select_bank(3, 0);
    rig.sender.type_program(OdtScripts::restart_cmd, Step::program);
    rig.step(odt::poll_interval);
    QCOMPARE(rig.hear("\r\n@P"), 4); // an echo while typing is no start
    QCOMPARE(rig.sender.status(), Status::typing);
    while (rig.sender.status() == Status::typing)
        rig.step(odt::poll_interval);
    QCOMPARE(rig.line.wire, wire_of(OdtScripts::restart_cmd));

    QCOMPARE(rig.hear(chunk), console);
    const bool started = chunk.at(console - 1) == 'P';
    QCOMPARE(rig.sender.status(), started ? Status::started : Status::awaiting_start);
    QVERIFY(rig.sender.busy() != started);
    if (!started)
        QCOMPARE(rig.hear("P\x11"), 1);
    QCOMPARE(rig.hear("P\r\n@P"), 5);
    QCOMPARE(rig.sender.status(), Status::started);
    QVERIFY(!rig.sender.unanswered(rig.now + 1h));
    QCOMPARE(rig.sender.next_due(), odt::never_due);
    rig.sender.program_ended(rig.now, 0230, nullptr, 0);
    QCOMPARE(rig.sender.status(), Status::idle);
    QCOMPARE(rig.step(odt::poll_interval), Sent::nothing);
    QCOMPARE(rig.line.wire, wire_of(OdtScripts::restart_cmd));
}

// The plain "P" that the board does not echo within 3 s, whatever else it sends.
void tst_script_sender::a_program_that_does_not_start_is_unanswered()
{
    Rig rig;
    rig.sender.type_program(OdtScripts::restart_cmd, Step::program);
    while (rig.sender.status() == Status::typing)
        rig.step(odt::poll_interval);
    QCOMPARE(rig.line.wire, wire_of(OdtScripts::restart_cmd));
    const TransferTime typed = rig.now;
    rig.now += odt::marker_patience;
    rig.hear("\r\n@");
    QVERIFY(!rig.sender.unanswered(rig.now));
    QCOMPARE(rig.sender.next_due(), typed + odt::marker_patience + TransferTime(1));
    QVERIFY(rig.sender.unanswered(typed + odt::marker_patience + TransferTime(1)));
    rig.sender.stop();
    QVERIFY(!rig.sender.unanswered(rig.now + 1h));
    QVERIFY(!rig.sender.busy());
}

void tst_script_sender::checked_steps_wait_for_every_answer_data()
{
    QTest::addColumn<int>("silent_after"); // keystrokes the board answers; -1 all
    QTest::newRow("all answered") << -1;
    QTest::newRow("silent after the address") << 7;
    QTest::newRow("silent from the first") << 0;
}

// Checked, the first keystroke waits for a quiet line, each one after it for
// the whole answer to the last, never at the plain pace; a board that stops
// answering is typed at again and then given up as silent, and the steps whose
// closing CR went out are counted.
void tst_script_sender::checked_steps_wait_for_every_answer()
{
    QFETCH(int, silent_after);
    Rig rig;
    rig.line.console = true;
    rig.sender.type_steps({odt::prompt_step(), odt::memory_step(0173010, 012345)}, rig.now);
    QCOMPARE(rig.sender.status(), Status::typing);
    QCOMPARE(rig.sender.keystrokes_left(), 1 + 7 + 5 + 1);
    int keystrokes = 0;
    for (int i = 0; i < 100000 && rig.sender.busy(); ++i) {
        if (silent_after >= 0 && rig.line.wire.size() >= silent_after)
            rig.line.console = false;
        const bool answer_waits = !rig.line.answer.isEmpty();
        const qsizetype typed = rig.line.wire.size();
        if (rig.step(1ms) == Sent::keystroke) {
            ++keystrokes;
            // A keystroke goes on the tick that brings the last one's answer, or later.
            QVERIFY(answer_waits || typed == 0 || !rig.line.console);
            QVERIFY(rig.sender.last_typed() >= odt::quiet_line);
        }
    }
    QCOMPARE(rig.sender.status(), silent_after < 0 ? Status::done : Status::silent);
    QCOMPARE(int(rig.line.wire.size()), keystrokes);
    if (silent_after < 0) {
        QCOMPARE(rig.line.wire,
            QByteArray("\x8D"
                       "173010/12345\x8D"));
        QCOMPARE(rig.sender.steps_closed(), 2);
        QCOMPARE(rig.sender.retries(), 0);
        QCOMPARE(rig.sender.next_due(), odt::never_due);
    } else {
        QCOMPARE(rig.line.wire.left(silent_after + 1),
            QByteArray("\x8D"
                       "173010/12345\x8D")
                .left(silent_after + 1));
        QCOMPARE(rig.sender.steps_closed(), 1); // the prompt's CR
        QVERIFY(!rig.sender.failure().isEmpty());
    }
    rig.sender.stop();
    QCOMPARE(rig.sender.status(), Status::idle);
}

void tst_script_sender::after_a_checked_program_its_halt_message_data()
{
    QTest::addColumn<QByteArray>("after"); // what came with the program's last output
    QTest::addColumn<QByteArray>("later"); // what comes on the next read
    QTest::addColumn<Status>("status");
    QTest::newRow("the halt message with the data")
        << QByteArray(" 000202\r\n@") << QByteArray() << Status::done;
    QTest::newRow("its prompt on the next read")
        << QByteArray(" 000202\r\n") << QByteArray("@") << Status::done;
    QTest::newRow("all on the next read") << QByteArray() << QByteArray(" 000202\r\n\x0F@") << Status::done;
    QTest::newRow("more data first: a long capture")
        << QByteArray("\xFF 000202\r\n@") << QByteArray() << Status::failed;
    QTest::newRow("no halt message") << QByteArray() << QByteArray() << Status::failed;
}

// The echo of "P" starts the program; once its output has ended, the halt
// message with its PC must follow, else the typing fails with it awaited.
void tst_script_sender::after_a_checked_program_its_halt_message()
{
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, later);
    QFETCH(Status, status);
    Rig rig;
    rig.line.console = true;
    rig.sender.type_steps({odt::start_step()}, rig.now);
    while (rig.line.wire.isEmpty())
        rig.step(1ms);
    QCOMPARE(rig.line.wire, QByteArray("P"));
    QCOMPARE(rig.hear(rig.line.answer + "\x01\x02"), 1);
    rig.line.answer.clear();
    QCOMPARE(rig.sender.status(), Status::started);
    rig.sender.program_ended(
        rig.now, 0202, reinterpret_cast<const std::uint8_t *>(after.constData()), int(after.size()));
    QVERIFY(rig.sender.halt_awaited());
    if (!later.isEmpty()) {
        QCOMPARE(rig.sender.status(), Status::awaiting_halt);
        QVERIFY(rig.sender.busy());
        rig.now += 10ms;
        rig.hear(later);
    }
    for (int i = 0; i < 1000 && rig.sender.busy(); ++i)
        rig.step(1ms);
    QCOMPARE(rig.sender.status(), status);
    QCOMPARE(rig.line.wire, QByteArray("P"));
}

QTEST_GUILESS_MAIN(tst_script_sender)
#include "tst_script_sender.moc"
