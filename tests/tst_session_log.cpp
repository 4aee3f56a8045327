/*
 * Drives a session log with bytes from a serial console and compares the text file it leaves, line
 * by line. Small helpers feed board output in blocks and typed bytes singly, while a stepping
 * clock makes the time stamps predictable. A test starts the log on a file in a temporary folder,
 * feeds it, stops it, and only then reads the file whole, since stopping writes out the lines
 * still open. Failing disks are played by unusable paths and by a file size limit in a child
 * process. The last test sends real bytes through a port on a pseudo terminal.
 */
#include "serial/comport.h"
#include "serial/logged_link.h"
#include "terminal/session_log.h"

#include "file_size_limit.h"
#include "pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using terminal::SessionLog;

namespace {

// Noon of a fixed day, a quarter of a second later at every look.
struct SteppingClock {
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(12, 0));
    QDateTime operator()()
    {
        // The time before the step is returned, so the first look gives 12:00:00.000 and the
        // second 12:00:00.250. Expected stamps therefore count the looks: an extra clock read
        // inside the log would shift every later stamp.
        const QDateTime then = now;
        now = now.addMSecs(250);
        return then;
    }
};

void receive(SessionLog &log, const QByteArray &bytes)
{
    log.received(reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
}

void type(SessionLog &log, const QByteArray &bytes)
{
    // Bytes go in singly, as keys do. The cast matters where char is signed: 0x8D must arrive as
    // 141, not as a negative number.
    for (const char c : bytes)
        log.typed(static_cast<std::uint8_t>(c));
}

QString read_text(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives a marker text instead of an empty string, so it cannot
    // pass for an empty log.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                          : QStringLiteral("(unreadable)");
}

// A short session with the board's console: the tool types R1, the board echoes and answers,
// a bank is captured, the board prints its halt message in its own Cyrillic.
void short_session(SessionLog &log)
{
    receive(log, "\r\n@");
    // The leading 0x8D is a carriage return with bit 7 set and nothing typed before it, so it
    // makes no line. R1/ stays open until the 060000 and its return below, and the two parts
    // become one line, "> R1/060000".
    type(log, "\x8DR1/");
    receive(log, "\r\n@R1/000000 ");
    type(log, "060000\x8D");
    receive(log, "060000\r\n@");
    // P has no carriage return after it, as a console command that acts at once. It still gets a
    // line of its own, ahead of the board's line that echoes it.
    type(log, "R7/200\x8DP");
    receive(log, "R7/200 \r\n@P");
    log.captured(8192, QStringLiteral("банк 2, страница 0"));
    // The last four bytes come out as ДТУК. No line end follows them, so it is stop() that must
    // write this line.
    receive(log, "000230\r\n\x64\x74\x75\x6b");
}

} // namespace

class tst_session_log : public QObject {
    Q_OBJECT
private slots:
    void a_short_session();
    void without_time_stamps();
    void a_remark_is_a_note_a_line();
    void notes_count_in_russian_data();
    void notes_count_in_russian();
    void a_new_log_goes_to_the_end_of_the_file();
    void a_log_that_cannot_start_data();
    void a_log_that_cannot_start();
    void a_write_that_fails_ends_the_log();
    void a_log_that_cannot_write_its_first_line_data();
    void a_log_that_cannot_write_its_first_line();
    void typed_bytes_reach_the_log_through_an_open_port();
};

void tst_session_log::a_short_session()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    SessionLog log{SteppingClock()};
    QVERIFY(log.start(path));
    QVERIFY(log.active());
    short_session(log);
    log.stop();
    QVERIFY(!log.active());
    // A start or stop note takes two looks at the clock, first for the time in its text and then
    // for its stamp: 12:00:00.000 and .250 at the start, 12:00:03.250 and .500 at the end. Other
    // lines take one. The board's @ is shown as *, and the blank after its R7/200 is dropped.
    QCOMPARE(read_text(path),
        QStringLiteral("12:00:00.250 [журнал сеанса начат 2026-12-16 12:00:00]\n"
                       "12:00:00.500\n"
                       "12:00:00.750 *\n"
                       "12:00:01.000 > R1/060000\n"
                       "12:00:01.250 *R1/000000 060000\n"
                       "12:00:01.500 > R7/200\n"
                       "12:00:01.750 *R7/200\n"
                       "12:00:02.000 > P\n"
                       "12:00:02.250 *P\n"
                       "12:00:02.500 [8192 байта: банк 2, страница 0]\n"
                       "12:00:02.750 000230\n"
                       "12:00:03.000 ДТУК\n"
                       "12:00:03.500 [журнал сеанса остановлен 2026-12-16 12:00:03]\n"));
    QVERIFY(log.failure().file_name.isEmpty());
}

void tst_session_log::without_time_stamps()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.log"));
    SessionLog log{SteppingClock()};
    QVERIFY(log.start(path));
    // Switched off after the start, so the first line still has its stamp; the comparison below
    // skips that line.
    log.set_time_stamps(false);
    short_session(log);
    // Bit 7 makes no difference, and a bare carriage return types no line.
    type(log, "\xC1\xE1\x8D\x8D\x8A");
    log.stop();
    // The stop note says 12:00:00 because lines without stamps do not read the clock. Twelve more
    // looks would have moved it to 12:00:03. The second letter of "AА" is Cyrillic, from 0xE1; the
    // first is Latin, from 0xC1.
    QCOMPARE(read_text(path).section(u'\n', 1),
        QStringLiteral("\n*\n> R1/060000\n*R1/000000 060000\n> R7/200\n*R7/200\n> P\n*P\n"
                       "[8192 байта: банк 2, страница 0]\n000230\n> AА\nДТУК\n"
                       "[журнал сеанса остановлен 2026-12-16 12:00:00]\n"));
}

// A check's report among the board's lines: the board's open line goes first, each line of the
// report is a note, and its blank lines are left out.
void tst_session_log::a_remark_is_a_note_a_line()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("check.log"));
    SessionLog log{SteppingClock()};
    QVERIFY(log.start(path));
    log.set_time_stamps(false);
    receive(log, "000202\r\n@");
    log.remark(
        QStringLiteral("Итог: плата совпадает с образом\n\nМикросхема 0, банк 2, страница 0: совпадает с "
                       "образом\n"));
    log.stop();
    QCOMPARE(read_text(path).section(u'\n', 1),
        QStringLiteral(
            "000202\n*\n[Итог: плата совпадает с образом]\n[Микросхема 0, банк 2, страница 0: совпадает "
            "с образом]\n[журнал сеанса остановлен 2026-12-16 12:00:00]\n"));
}

void tst_session_log::notes_count_in_russian_data()
{
    // The word follows the last digit, except that 11 to 14 take байт. So 112 goes by its last two
    // digits, 12, and takes байт, while 8192 ends in 92 and takes байта like 2.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("word");
    QTest::newRow("one") << 1 << "байт";
    QTest::newRow("two") << 2 << "байта";
    QTest::newRow("four") << 4 << "байта";
    QTest::newRow("five") << 5 << "байт";
    QTest::newRow("eleven") << 11 << "байт";
    QTest::newRow("twelve") << 12 << "байт";
    QTest::newRow("fourteen") << 14 << "байт";
    QTest::newRow("sixteen, a setpoint half") << 16 << "байт";
    QTest::newRow("twenty-one") << 21 << "байт";
    QTest::newRow("twenty-three") << 23 << "байта";
    QTest::newRow("a hundred and twelve") << 112 << "байт";
    QTest::newRow("a chip") << 8192 << "байта";
    QTest::newRow("a chip and its sum") << 8202 << "байта";
}

// A capture's and a drain's notes, each with its count and the word as Russian says it after it.
void tst_session_log::notes_count_in_russian()
{
    QFETCH(int, bytes);
    QFETCH(QString, word);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.log"));
    SessionLog log{SteppingClock()};
    log.set_time_stamps(false);
    QVERIFY(log.start(path));
    log.captured(bytes, QStringLiteral("банк 3, страница 0"));
    log.dropped(bytes);
    log.stop();
    // Skips the start note and takes the two lines after it, the capture's and the drain's.
    QCOMPARE(read_text(path).split(u'\n').mid(1, 2),
        (QStringList{QStringLiteral("[%1 %2: банк 3, страница 0]").arg(bytes).arg(word),
            QStringLiteral("[после конца передачи отброшено: %1 %2]").arg(bytes).arg(word)}));
}

void tst_session_log::a_new_log_goes_to_the_end_of_the_file()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.log"));
    {
        // The inner block closes this file, which puts its text on disk before the log opens the
        // same path.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier session\n");
    }
    SessionLog log{SteppingClock()};
    log.set_time_stamps(false);
    QVERIFY(log.start(path));
    receive(log, "ONE\n");
    // Starting again stops the running log first.
    QVERIFY(log.start(path));
    receive(log, "TWO\nUNFINISHED");
    log.stop();
    // UNFINISHED had no line end, yet stands on its own line before the stop note. The empty last
    // item comes from the line end that closes the file.
    QCOMPARE(read_text(path).split(u'\n'),
        (QStringList{"an earlier session", "[журнал сеанса начат 2026-12-16 12:00:00]", "ONE",
            "[журнал сеанса остановлен 2026-12-16 12:00:00]", "[журнал сеанса начат 2026-12-16 12:00:00]",
            "TWO", "UNFINISHED", "[журнал сеанса остановлен 2026-12-16 12:00:00]", ""}));
}

void tst_session_log::a_log_that_cannot_start_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("a folder that is not there") << QStringLiteral("no-such-folder/session.log");
    QTest::newRow("a folder, not a file") << QStringLiteral(".");
    // This device opens for writing but refuses the bytes, so the failure comes at the first write
    // and not at the opening.
    QTest::newRow("a full disk") << QStringLiteral("/dev/full");
    // Root may write in a folder without write permission, so for root the start would succeed and
    // the row is left out.
    if (::geteuid() != 0)
        QTest::newRow("a read-only folder") << QStringLiteral("read-only/session.log");
}

void tst_session_log::a_log_that_cannot_start()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("read-only")));
    QFile::setPermissions(dir.filePath(QStringLiteral("read-only")), QFile::ReadOwner | QFile::ExeOwner);
    // Relative rows are placed in this run's temporary folder; /dev/full is absolute and stays as
    // it is.
    const QString file_name = QDir::isAbsolutePath(path) ? path : dir.filePath(path);
    SessionLog log;
    int told = 0;
    log.set_failure_handler([&] { ++told; });
    // Qt warns about seeking on this device. The message is expected for this row alone, because
    // an expected message that does not come fails the test.
    if (file_name == QStringLiteral("/dev/full"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot call seek")));
    QVERIFY(!log.start(file_name));
    QCOMPARE(told, 1);
    QVERIFY(!log.active());
    QCOMPARE(log.failure().file_name, QDir::toNativeSeparators(QFileInfo(file_name).absoluteFilePath()));
    QVERIFY(!log.failure().reason.isEmpty());
    // The session goes on without a log.
    receive(log, "TEXT\n");
    type(log, "R\x8D");
    log.captured(16, QStringLiteral("уставки 173000-173016"));
    log.stop();
    // Still one: neither the input after the failed start nor stop() reports the failure again.
    QCOMPARE(told, 1);
}

// A disk that fills in the middle of a session, played by a file size limit in a child process:
// the log ends with the last line written whole, the failure told once with the file and reason.
void tst_session_log::a_write_that_fails_ends_the_log()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("filling.log"));
    SessionLog log;
    QStringList told;
    log.set_failure_handler([&] { told << log.failure().file_name + ": " + log.failure().reason; });
    QVERIFY(log.start(path));
    receive(log, "BEFORE THE DISK FILLS\n");
    // Read while the log is still open, so the finished line must already have reached the file
    // without waiting for stop().
    const QString before = read_text(path);

    // Ten bytes are less than a time stamp and its blank, 13 characters, so the next line can fit
    // only in part. The file must still equal the text read before, which means that no piece of
    // that line may remain.
    const int child = run_with_file_limit(static_cast<rlim_t>(QFileInfo(path).size() + 10), [&] {
        receive(log, "A LINE TOO LONG FOR THE SPACE LEFT\nAND MORE\n");
        type(log, "R1/\x8D");
        log.stop();
        // The child works on its own copy of the list and the log, so the parent cannot check
        // them. The outcome travels as a number: 1 for a wrong or repeated report, 2 for a log
        // still active, 0 for success.
        if (told != QStringList{QDir::toNativeSeparators(path) + QStringLiteral(": File too large")})
            return 1;
        return log.active() ? 2 : 0;
    });
    QCOMPARE(child, 0);
    QCOMPARE(read_text(path), before);
    QVERIFY(before.endsWith(QStringLiteral(" BEFORE THE DISK FILLS\n")));
}

void tst_session_log::a_log_that_cannot_write_its_first_line_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::newRow("a new file") << QByteArray();
    QTest::newRow("a file with an earlier log")
        << QByteArray("12:00:00.000 [журнал сеанса начат 2026-12-15]\n");
}

// No room at all: a file the log made is gone again, an earlier log's file is as it was.
void tst_session_log::a_log_that_cannot_write_its_first_line()
{
    QFETCH(QByteArray, earlier);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    // The empty row creates no file, which leaves it to the log to make one.
    if (!earlier.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }
    const int child = run_with_file_limit(0, [&] {
        SessionLog log;
        int told = 0;
        log.set_failure_handler([&] { ++told; });
        if (log.start(path) || log.active() || told != 1)
            return 1;
        return log.failure().reason == QStringLiteral("File too large") ? 0 : 2;
    });
    QCOMPARE(child, 0);
    // The file must exist afterwards exactly when it existed before: a failed start removes only a
    // file it created itself.
    QCOMPARE(QFileInfo::exists(path), !earlier.isEmpty());
    if (!earlier.isEmpty())
        QCOMPARE(read_text(path).toUtf8(), earlier);
}

void tst_session_log::typed_bytes_reach_the_log_through_an_open_port()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typed.log"));
    SessionLog log;
    log.set_time_stamps(false);
    QVERIFY(log.start(path));
    PseudoTerminal board;
    serial::ComPort port;
    serial::LoggedLink line(port, log);
    // Written while the port is closed, these two bytes must leave no trace. Had they been logged,
    // "> X" would stand where the last comparison expects "> R1/".
    line.write_byte('X');
    line.write_byte(0x8D);
    QVERIFY(port.open(board.slave_path(), 9600));
    QVERIFY(line.is_open());
    for (const char c : QByteArray("R1/\x8D"))
        line.write_byte(static_cast<std::uint8_t>(c));
    // The board's end gets the carriage return as 0x8D, with bit 7 kept on the wire, although the
    // log treats it like a plain one.
    QCOMPARE(board.read_exactly(4), QByteArray("R1/\x8D"));
    board.write("ECHO");
    QVERIFY(port.wait_for_bytes(4, 3000));
    std::uint8_t chunk[16];
    QCOMPARE(line.read(chunk, 16), 4);
    log.stop();
    // Takes only the line after the start note, so the board's ECHO plays no part in the
    // comparison.
    QCOMPARE(read_text(path).section(u'\n', 1, 1), QStringLiteral("> R1/"));
}

QTEST_GUILESS_MAIN(tst_session_log)
#include "tst_session_log.moc"
