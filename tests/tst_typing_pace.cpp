// When the next keystroke of a script may go: per tick, or as soon as the board
// has answered the last one in full, whatever bursts its answer comes in.
#include "odt/typing_pace.h"

#include <QTest>

#include <chrono>

using odt::settle_time;
using odt::TransferTime;
using odt::TypingPace;
using std::chrono::milliseconds;

constexpr TransferTime tick_before(1);

namespace {

constexpr TransferTime at(int ms)
{
    return milliseconds(ms);
}

struct Line {
    TypingPace pace;
    TransferTime heard{};

    void hear(const QByteArray &bytes, TransferTime now)
    {
        pace.heard(reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
        heard = now;
    }
    bool due(TransferTime now) { return pace.due(now, heard); }

    // Echo-paced, `byte` typed at `now` on a quiet line.
    void typed(std::uint8_t byte, TransferTime now)
    {
        pace.start(TypingPace::Mode::echo);
        due(now);
        pace.typed(byte, now);
    }
};

} // namespace

class tst_typing_pace : public QObject {
    Q_OBJECT
private slots:
    void per_tick_is_one_keystroke_a_poll();
    void waits_for_the_whole_answer_data();
    void waits_for_the_whole_answer();
    void answer_in_bursts_with_gaps();
    void a_late_byte_restarts_the_settle_time();
    void no_answer_goes_at_the_plain_pace();
    void first_keystroke_waits_for_a_quiet_line();
    void after_a_capture_the_prompt_ends_the_halt_message();
    void answered_waits_for_the_answer_however_long();
    void answered_after_a_capture_keeps_waiting_for_the_prompt();
};

void tst_typing_pace::per_tick_is_one_keystroke_a_poll()
{
    Line line;
    line.pace.start(TypingPace::Mode::per_tick);
    QVERIFY(line.due(at(7)));
    line.pace.stepped(at(7));
    line.pace.typed('R', at(7));
    // The answer does not matter, only the tick.
    line.hear("R", at(8));
    QVERIFY(!line.due(at(56)));
    QVERIFY(line.due(at(57)));
    QCOMPARE(line.pace.next_due(line.heard), at(57));
}

void tst_typing_pace::waits_for_the_whole_answer_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("complete_after"); // bytes of the answer that complete it
    QTest::newRow("digit") << QByteArray("6") << QByteArray("6") << 1;
    QTest::newRow("digit with bit 7") << QByteArray("\xB6") << QByteArray("6") << 1;
    QTest::newRow("slash: location and blank") << QByteArray("/") << QByteArray("/060000 ") << 8;
    QTest::newRow("slash on a hole: prompt") << QByteArray("/") << QByteArray("/?\r\n@") << 5;
    QTest::newRow("LF: next location") << QByteArray("\n") << QByteArray("\n\r000202/012706 ") << 16;
    QTest::newRow("CR 055") << QByteArray("\x8D") << QByteArray("\r\n@") << 3;
    QTest::newRow("CR 279") << QByteArray("\x8D") << QByteArray("\r\n\x0F@") << 4;
    QTest::newRow("CR LSI-11, nothing open") << QByteArray("\x8D") << QByteArray("\r?\r\n@") << 5;
    // The old location's digits are no echo of a digit typed into the new one.
    QTest::newRow("echo first") << QByteArray("0") << QByteArray("x0") << 2;
}

// Byte by byte, each a character time after the last: due only a settle time
// after the byte that completes the answer.
void tst_typing_pace::waits_for_the_whole_answer()
{
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, answer);
    QFETCH(int, complete_after);
    Line line;
    line.typed(static_cast<std::uint8_t>(typed[0]), at(100));
    int now = 101;
    for (int i = 0; i < answer.size(); ++i, ++now) {
        QVERIFY2(!line.due(at(now)), qPrintable(QString::number(i)));
        line.hear(answer.mid(i, 1), at(now));
        // Quiet for longer than the settle time, but the answer is not in yet.
        if (i + 1 < complete_after)
            QVERIFY2(!line.due(at(now) + odt::settle_time * 3), qPrintable(QString::number(i)));
    }
    QVERIFY(!line.due(at(now - 1) + odt::settle_time - TransferTime(1)));
    QVERIFY(line.due(at(now - 1) + odt::settle_time));
}

// A USB adapter hands "/060000 " over as "/06", 16 ms of nothing, "0000 ".
void tst_typing_pace::answer_in_bursts_with_gaps()
{
    Line line;
    line.typed('/', at(0));
    line.hear("/06", at(4));
    QVERIFY(!line.due(at(19)));
    line.hear("0000 ", at(20));
    QVERIFY(!line.due(at(20) + settle_time - tick_before));
    QVERIFY(line.due(at(20) + settle_time));
    QCOMPARE(line.pace.next_due(line.heard), at(20) + settle_time);
}

void tst_typing_pace::a_late_byte_restarts_the_settle_time()
{
    Line line;
    line.typed('1', at(0));
    line.hear("1", at(2));
    line.hear("?", at(2) + settle_time - tick_before); // something the three consoles do not print
    QVERIFY(!line.due(at(2) + settle_time));
    QVERIFY(line.due(at(2) + 2 * settle_time - tick_before));
}

// Never later than the plain pace: 50 ms after the keystroke.
void tst_typing_pace::no_answer_goes_at_the_plain_pace()
{
    Line line;
    line.typed('/', at(10));
    line.hear("/", at(11)); // the rest never comes
    QVERIFY(!line.due(at(59)));
    QCOMPARE(line.pace.next_due(line.heard), at(60));
    QVERIFY(line.due(at(60)));
}

void tst_typing_pace::first_keystroke_waits_for_a_quiet_line()
{
    Line line;
    line.hear("@", at(100)); // the board still talks as the script starts
    line.pace.start(TypingPace::Mode::echo);
    QCOMPARE(line.pace.next_due(line.heard), TransferTime{});
    QVERIFY(!line.due(at(100)));
    QVERIFY(!line.due(at(100) + settle_time - tick_before));
    QVERIFY(line.due(at(100) + settle_time));

    // A line that never goes quiet holds the first keystroke 50 ms at most.
    Line chatty;
    chatty.pace.start(TypingPace::Mode::echo);
    for (int now = 200; now < 250; ++now) {
        chatty.hear("x", at(now));
        QVERIFY(!chatty.due(at(now)));
    }
    QVERIFY(chatty.due(at(250)));
}

// " 000202\r\n@": the blank before the PC does not end it, the prompt does.
void tst_typing_pace::after_a_capture_the_prompt_ends_the_halt_message()
{
    Line line;
    line.pace.start(TypingPace::Mode::echo);
    line.due(at(0));
    line.pace.await_prompt(at(1000));
    line.hear(" 000", at(1001));
    QVERIFY(!line.due(at(1010)));
    line.hear("202\r\n@", at(1011));
    QVERIFY(!line.due(at(1011) + settle_time - tick_before));
    QVERIFY(line.due(at(1011) + settle_time));
}

// A deposit's keystroke has no fallback: without its answer the next never goes,
// and 2 s on the pace is overdue.
void tst_typing_pace::answered_waits_for_the_answer_however_long()
{
    Line line;
    line.pace.start(TypingPace::Mode::answered);
    QVERIFY(line.due(at(5)));
    line.pace.typed(0x8D, at(10));
    line.hear("\r\n", at(11)); // the prompt never comes
    QVERIFY(!line.due(at(60)));
    QVERIFY(!line.due(at(2010)));
    QVERIFY(!line.pace.overdue(at(2010)));
    QCOMPARE(line.pace.next_due(line.heard), at(2010) + tick_before);
    QVERIFY(line.pace.overdue(at(2010) + tick_before));
    QVERIFY(!line.due(at(5000)));

    line.hear("@", at(5000)); // late, but whole
    QVERIFY(!line.pace.overdue(at(5000)));
    QVERIFY(line.due(at(5000) + settle_time));
}

// Deposits that follow a read wait for the end of the board's halt message.
void tst_typing_pace::answered_after_a_capture_keeps_waiting_for_the_prompt()
{
    Line line;
    line.pace.start(TypingPace::Mode::echo);
    line.due(at(0));
    line.pace.await_prompt(at(1000));
    line.hear(" 000202", at(1001));
    line.pace.go_on(TypingPace::Mode::answered);
    QVERIFY(!line.due(at(1100)));
    line.hear("\r\n@", at(1102));
    QVERIFY(line.due(at(1102) + settle_time));

    // After the plain pace, which follows no answers, it starts afresh.
    Line plain;
    plain.pace.start(TypingPace::Mode::per_tick);
    plain.pace.typed('R', at(0));
    plain.pace.go_on(TypingPace::Mode::answered);
    plain.hear("R", at(100));
    QVERIFY(!plain.due(at(100)));
    QVERIFY(plain.due(at(100) + settle_time));
}

QTEST_GUILESS_MAIN(tst_typing_pace)
#include "tst_typing_pace.moc"
