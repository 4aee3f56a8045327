// velestra-read's reads that do not end well, each with its exit status and its words, on the
// simulated board paced at 9600 baud: a chip that never passes the check; a board that never
// answers, and one that falls silent in a chip; a port that goes away; Ctrl+C and SIGTERM,
// after which the board's console is at its prompt; what --keep-failed keeps of them; and a
// disk too full for the image.
#include "file_size_limit.h"
#include "odt/board_crc.h"
#include "pseudo_terminal.h"
#include "read_tool.h"
#include "sim/sim_host.h"

#include <QDir>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace read_tool;

namespace {

const QString config_13_item = QStringLiteral("13");
// Chip 3 of configuration "13" is bank 5 page 0, chip 0 bank 2 page 0.
const QString chip_3 = QStringLiteral("Банк 5 Страница 0");
const QString chip_0 = QStringLiteral("Банк 2 Страница 0");

sim::BoardOptions board_13(const sim::FaultOptions &faults = {})
{
    sim::BoardOptions board;
    board.contents = sim::synthetic_contents(config_13);
    board.faults = faults;
    return board;
}

// Types `keys` into the console on `port` and returns its answer, up to `tail`.
QByteArray talk(QSerialPort &port, const QByteArray &keys, const QByteArray &tail)
{
    port.write(keys);
    QByteArray got;
    const QDeadlineTimer deadline(3000);
    while (!got.endsWith(tail) && !deadline.hasExpired()) {
        port.waitForReadyRead(50);
        got += port.readAll();
    }
    return got;
}

QStringList files_in(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

class tst_read_endings : public QObject {
    Q_OBJECT
private slots:
    void a_chip_that_never_passes_data();
    void a_chip_that_never_passes();
    void a_board_that_does_not_answer_data();
    void a_board_that_does_not_answer();
    void a_port_that_goes_away_data();
    void a_port_that_goes_away();
    void a_signal_leaves_the_console_at_its_prompt_data();
    void a_signal_leaves_the_console_at_its_prompt();
    void an_interrupted_read_kept();
    void a_full_disk_writes_nothing();
};

void tst_read_endings::a_chip_that_never_passes_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("keep");
    QTest::newRow("two reads, nothing kept") << 2 << false;
    QTest::newRow("one read, kept") << 1 << true;
}

// Noise on the line in every read of chip 3: after its reads the chip fails, status 1, and the
// message names it with the reason. The files are written only when asked; the report then names
// the chip as failed, with the board's own CRC of the ROM beside it.
void tst_read_endings::a_chip_that_never_passes()
{
    QFETCH(int, attempts);
    QFETCH(bool, keep);
    sim::FaultOptions noise;
    noise.flip_fraction = 0.01;
    noise.chip = 3;
    sim::SimHost host;
    const sim::BoardOptions board = board_13(noise);
    const QString port = QString::fromStdString(host.start(board));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    QStringList args{"--port", port, "--config", config_13_item, "--chip", "3", "--attempts",
        QString::number(attempts), "-o", image};
    if (keep)
        args << "--keep-failed";
    const ProgramRun r = run_reader(args, (attempts + 1) * bank_ms);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("\nНе проверено:\n" + chip_3 + ": CRC платы "), qPrintable(r.err));
    if (!keep) {
        QCOMPARE(files_in(dir), QStringList());
        QVERIFY2(r.err.contains("Файлы не записаны"), qPrintable(r.err));
        return;
    }
    const std::optional<image::ReadReport> report = read_report(image);
    QVERIFY(report);
    const image::ChipReadRecord *chip = report_chip(*report, 3);
    QCOMPARE(chip->state, image::ReadState::failed);
    QCOMPARE(chip->attempts, attempts);
    QCOMPARE(chip->board_crc, std::optional(odt::crc16_t10dif(rom_chip(board.contents, 3))));
    const std::optional<image::ImageContents> contents = read_image(image);
    QVERIFY(contents);
    QVERIFY(!same_bytes(contents->chip(3), rom_chip(board.contents, 3)));
}

void tst_read_endings::a_board_that_does_not_answer_data()
{
    QTest::addColumn<bool>("in_a_chip");
    QTest::addColumn<int>("within_ms");
    QTest::newRow("never answers") << false << 10000;
    QTest::newRow("falls silent in a chip") << true << bank_ms;
}

// Status 4 and the window's words, whether the board never says a thing (then within 10 s) or
// stops sending in the middle of a chip; nothing is written.
void tst_read_endings::a_board_that_does_not_answer()
{
    QFETCH(bool, in_a_chip);
    QFETCH(int, within_ms);
    PseudoTerminal nobody;
    sim::SimHost host;
    sim::FaultOptions silence;
    silence.silent_after = 4000;
    const QString port
        = in_a_chip ? QString::fromStdString(host.start(board_13(silence))) : nobody.slave_path();
    QVERIFY(!port.isEmpty());
    QTemporaryDir dir;
    const ProgramRun r = run_reader(
        {"--port", port, "--config", config_13_item, "--chip", "3", "-o", dir.filePath("image.bin")},
        within_ms);
    QCOMPARE(r.code, 4);
    QVERIFY2(r.err.contains("\nНет данных от МС1201.\nНичего не проверено.\n"), qPrintable(r.err));
    QCOMPARE(files_in(dir), QStringList());
}

void tst_read_endings::a_port_that_goes_away_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("why");
    QTest::newRow("pseudo-terminal") << false << "потерян: адаптер отключён (";
    QTest::newRow("network serial server") << true
                                           << "потерян: сервер закрыл соединение (The remote host closed the "
                                              "connection)\n";
}

// The board goes in the second of two chips: status 3 at once, the port named with the reason
// in Russian and in the system's words, and what was verified said.
void tst_read_endings::a_port_that_goes_away()
{
    QFETCH(bool, network);
    QFETCH(QString, why);
    sim::SimHost host;
    const QString port
        = QString::fromStdString(network ? host.start_tcp(board_13()) : host.start(board_13()));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    QProcess reader;
    reader.start(reader_program,
        {"--port", port, "--config", config_13_item, "--chip", "2:0", "--chip", "3", "-o",
            dir.filePath("image.bin")});
    Listener listener(reader);
    QVERIFY(listener.wait_for(chip_0 + ": проверена"));
    QVERIFY(listener.wait_for(chip_3 + " · "));
    host.stop();
    QVERIFY(reader.waitForFinished(5000));
    QCOMPARE(reader.exitCode(), 3);
    const QString said = listener.rest();
    QVERIFY2(said.contains("Порт " + port + " " + why), qPrintable(said));
    QVERIFY2(said.contains("\nПроверены: " + chip_0 + "\n"), qPrintable(said));
    QCOMPARE(files_in(dir), QStringList());
}

void tst_read_endings::a_signal_leaves_the_console_at_its_prompt_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

// A signal in the middle of a chip's data cancels the read; the reader waits for the board to
// send the rest and halt, and goes with status 128 + the signal, nothing written. The board's
// console then answers the next command at once.
void tst_read_endings::a_signal_leaves_the_console_at_its_prompt()
{
    QFETCH(int, signal);
    sim::SimHost host;
    const QString port = QString::fromStdString(host.start(board_13()));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    QProcess reader;
    reader.start(reader_program,
        {"--port", port, "--config", config_13_item, "--chip", "3", "-o", dir.filePath("image.bin")});
    Listener listener(reader);
    QVERIFY(listener.wait_for("осталось"));
    QCOMPARE(::kill(static_cast<pid_t>(reader.processId()), signal), 0);
    QVERIFY(reader.waitForFinished(bank_ms));
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reader.exitCode(), 128 + signal);
    const QString said = listener.rest();
    QVERIFY2(said.contains("\nЧтение прервано\nНичего не проверено.\n"), qPrintable(said));
    QCOMPARE(files_in(dir), QStringList());

    QSerialPort console;
    console.setPortName(port);
    QVERIFY2(console.open(QIODevice::ReadWrite), qPrintable(console.errorString()));
    // The verified dump program's HALT stands at 200, where the reader deposited it.
    QCOMPARE(talk(console, "200/", "000000 "), QByteArray("200/000000 "));
    QCOMPARE(talk(console, "\r", "@"), QByteArray("\r\n@"));
    console.close();
    host.stop();
    QCOMPARE(host.overruns(), std::uint64_t{0});
}

// With --keep-failed an interrupted read writes what it had: the chip verified before, and
// the chip it was on named in the report as cut short.
void tst_read_endings::an_interrupted_read_kept()
{
    sim::SimHost host;
    const sim::BoardOptions board = board_13();
    const QString port = QString::fromStdString(host.start(board));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    QProcess reader;
    reader.start(reader_program,
        {"--port", port, "--config", config_13_item, "--chip", "2:0", "--chip", "3", "-o", image,
            "--keep-failed"});
    Listener listener(reader);
    QVERIFY(listener.wait_for(chip_0 + ": проверена"));
    QVERIFY(listener.wait_for("осталось"));
    QCOMPARE(::kill(static_cast<pid_t>(reader.processId()), SIGINT), 0);
    QVERIFY(reader.waitForFinished(bank_ms));
    QCOMPARE(reader.exitCode(), 128 + SIGINT);
    const QString said = listener.rest();
    QVERIFY2(said.contains("\nПроверены: " + chip_0 + "\nЗаписаны образ " + image), qPrintable(said));

    const std::optional<image::ReadReport> report = read_report(image);
    QVERIFY(report);
    QCOMPARE(report_chip(*report, 0)->state, image::ReadState::verified);
    QCOMPARE(report_chip(*report, 3)->state, image::ReadState::cut_short);
    QCOMPARE(report_chip(*report, 4)->state, image::ReadState::not_read);
    const std::optional<image::ImageContents> contents = read_image(image);
    QVERIFY(contents);
    QVERIFY(same_bytes(contents->chip(0), rom_chip(board.contents, 0)));
    host.stop();
}

// The chip verified, but the image does not fit on the disk: status 1, and neither the image,
// its report, nor the bank file and the bank folder made for it, are left.
void tst_read_endings::a_full_disk_writes_nothing()
{
    sim::SimHost host;
    const QString port = QString::fromStdString(host.start(board_13()));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    QProcess reader;
    limit_file_size(reader, 20000); // a bank file fits, the image (44581 bytes) does not
    reader.start(reader_program,
        {"--port", port, "--config", config_13_item, "--chip", "2:0", "-o", image, "--bank-dir",
            dir.filePath("banks")});
    Listener listener(reader);
    const QString said = listener.rest();
    QCOMPARE(reader.exitCode(), 1);
    QVERIFY2(said.contains(chip_0 + ": проверена"), qPrintable(said));
    QVERIFY2(said.contains("Не удаётся записать файл \"" + QDir::toNativeSeparators(image)
                 + "\".\nFile too large\n"
                   "Ничего не записано.\n"),
        qPrintable(said));
    QCOMPARE(files_in(dir), QStringList());
}

QTEST_GUILESS_MAIN(tst_read_endings)
#include "tst_read_endings.moc"
