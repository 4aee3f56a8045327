// velestra-read end to end, as a user runs it, on the simulated board paced at 9600 baud: a
// read-all of configuration "13" with the setpoints over the board's pseudo-terminal, a bank
// and the setpoints over a network serial server with the progress on a terminal, a chip
// damaged on the line once and read again, and the plain reads. Every image is read back
// and compared with the board's ROM byte for byte. (tst_read_endings: the reads that end
// otherwise.)
#include "device/mem_map.h"
#include "image/file_names.h"
#include "odt/board_crc.h"
#include "pseudo_terminal.h"
#include "read_tool.h"
#include "sim/sim_host.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace read_tool;

namespace {

const QString config_13_item = QStringLiteral("13");

sim::BoardOptions board_13()
{
    sim::BoardOptions board;
    board.contents = sim::synthetic_contents(config_13);
    return board;
}

// The image holds `chips` of the board's ROM as they are, and the board's setpoints when read.
void verify_image(const QString &path, const sim::BoardContents &board, const std::vector<int> &chips,
    bool setpoints = true)
{
    const std::optional<image::ImageContents> contents = read_image(path);
    QVERIFY(contents);
    QCOMPARE(contents->header[0], std::uint16_t{config_13});
    for (const int chip : chips)
        QVERIFY2(same_bytes(contents->chip(chip), rom_chip(board, chip)), qPrintable(QString::number(chip)));
    for (int k = 0; k < device::setpoint_words && setpoints; ++k)
        QCOMPARE(contents->setpoint_word(k), board.setpoints[static_cast<std::size_t>(k)]);
}

} // namespace

class tst_velestra_read : public QObject {
    Q_OBJECT
private slots:
    void reads_configuration_13_and_its_setpoints();
    void over_a_network_port_on_a_terminal();
    void a_chip_damaged_once_is_read_again();
    void plain_reads();
};

// The whole configuration, verified: the image, its report and the bank files, each chip as
// the board holds it.
void tst_velestra_read::reads_configuration_13_and_its_setpoints()
{
    sim::SimHost host;
    const sim::BoardOptions board = board_13();
    const QString port = QString::fromStdString(host.start(board));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("konfig13.bin");
    const QString banks = dir.filePath("banks");
    const ProgramRun r = run_reader({"--port", port, "--config", config_13_item, "--all", "--setpoints", "-o",
                                        image, "--bank-dir", banks},
        read_all_ms);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains("Прочитано: 16, проверено: 16\n"), qPrintable(r.err));
    verify_image(image, board.contents, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});

    const std::optional<image::ReadReport> report = read_report(image);
    QVERIFY(report);
    QCOMPARE(report->image_name, QStringLiteral("konfig13.bin"));
    QCOMPARE(report->port, port);
    QCOMPARE(report->configuration, 13);
    QCOMPARE(report->mode, image::ReadMode::verified);
    QCOMPARE(report->chips.size(), std::size_t{16});
    for (const image::ChipReadRecord &chip : report->chips) {
        QCOMPARE(chip.state, image::ReadState::verified);
        QCOMPARE(chip.board_crc, std::optional(odt::crc16_t10dif(rom_chip(board.contents, chip.chip))));
        QCOMPARE(chip.attempts, 1);
        QVERIFY(chip.seconds.has_value());
    }
    QCOMPARE(report->setpoints[0], image::ReadState::verified);
    QCOMPARE(report->setpoints[1], image::ReadState::verified);

    const device::MemMapTags tags = device::mem_map_tags(config_13);
    QCOMPARE(QDir(banks).entryList(QDir::Files).size(), 16);
    for (const std::int32_t tag : tags) {
        if (tag == 0)
            continue;
        const QString name = image::proposed_bank_name(config_13, tag, QDate::currentDate());
        QCOMPARE(file_bytes(QDir(banks).filePath(name)),
            bytes_of(rom_chip(board.contents, device::tag_chip(tag))));
    }
    host.stop();
    QCOMPARE(host.overruns(), std::uint64_t{0});
}

// A network serial server in raw mode: ms1201-sim on a TCP port. Standard error a terminal:
// the progress is one line that rewrites itself, and what is said stands above it.
void tst_velestra_read::over_a_network_port_on_a_terminal()
{
    QProcess sim;
    const QString port = start_simulator(sim, {"--tcp", "0", "--config", config_13_item});
    QVERIFY2(port.startsWith("tcp://127.0.0.1:"), qPrintable(port));
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    PseudoTerminal terminal;
    QVERIFY(terminal.ok());
    QProcess reader;
    reader.setStandardErrorFile(terminal.slave_path());
    reader.start(reader_program,
        {"--port", port, "--config", config_13_item, "--chip", "5:2", "--setpoints", "-o", image});
    QByteArray shown;
    const QDeadlineTimer deadline(bank_ms);
    while (!reader.waitForFinished(50) && !deadline.hasExpired())
        shown += terminal.read_available();
    shown += terminal.read_available();
    QCOMPARE(reader.exitCode(), 0);
    verify_image(image, board_13().contents, {5});

    const QString text = QString::fromUtf8(shown);
    QVERIFY2(text.startsWith("\rБанк 5 Страница 2 · 0 %\rБанк 5 Страница 2 · "), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression("\rБанк 5 Страница 2 · \\d+ % · осталось 0:0\\d")),
        qPrintable(text));
    // Only what is said ends a line: the progress is blanked out before it ("\r", blanks, "\r").
    const QString sum = device::oct_str(device::bank_checksum(rom_chip(board_13().contents, 5)));
    const QStringList lines = text.split(u'\n');
    QCOMPARE(lines.size(), 6);
    QVERIFY2(QRegularExpression("\r +\rБанк 5 Страница 2: проверена, сумма " + sum + "$")
                 .match(lines[0])
                 .hasMatch(),
        qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith("Блок уставок 173000-173016: проверен"), qPrintable(lines[1]));
    QVERIFY2(lines[2].endsWith("Блок уставок 173020-173036: проверен"), qPrintable(lines[2]));
    QVERIFY2(lines[3].endsWith(" \rПрочитано: 1, проверено: 1"), qPrintable(lines[3]));
    QCOMPARE(lines[4], "Записаны образ " + image + " и отчёт " + image + ".txt");
    QCOMPARE(lines[5], QString());

    sim.terminate();
    QVERIFY(sim.waitForFinished(3000));
    QCOMPARE(sim.readAllStandardError(), QByteArray("ms1201-sim: 0 receiver overruns\n"));
}

// Noise on the line in the first read of chip 3 (ms1201-sim's own fault options): the board's
// sum differs, the chip is read again and verified. Quiet, a read that goes well says nothing.
void tst_velestra_read::a_chip_damaged_once_is_read_again()
{
    QProcess sim;
    const QString port = start_simulator(
        sim, {"--config", config_13_item, "--flip", "0.01", "--fault-run", "1", "--fault-chip", "3"});
    QVERIFY2(port.startsWith("/dev/"), qPrintable(port));
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    const ProgramRun r = run_reader(
        {"--port", port, "--config", config_13_item, "--chip", "3", "-o", image, "--quiet"}, 2 * bank_ms);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    verify_image(image, board_13().contents, {3}, false);
    const std::optional<image::ReadReport> report = read_report(image);
    QVERIFY(report);
    const image::ChipReadRecord *chip = report_chip(*report, 3);
    QVERIFY(chip);
    QCOMPARE(chip->state, image::ReadState::verified);
    QCOMPARE(chip->attempts, 2);
    // What was not asked for is not read, and the report says so.
    QCOMPARE(report_chip(*report, 2)->state, image::ReadState::not_read);
    QCOMPARE(report->setpoints[0], image::ReadState::not_read);
    sim.terminate();
    QVERIFY(sim.waitForFinished(3000));
}

// The plain reads: a keystroke every 50 ms and no board sum; read, and said to be unchecked.
void tst_velestra_read::plain_reads()
{
    sim::SimHost host;
    const sim::BoardOptions board = board_13();
    const QString port = QString::fromStdString(host.start(board));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("image.bin");
    const ProgramRun r = run_reader(
        {"--port", port, "--config", config_13_item, "--plain", "--chip", "2:0", "--setpoints", "-o", image},
        2 * bank_ms);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains("Банк 2 Страница 0: считана без проверки, сумма "), qPrintable(r.err));
    QVERIFY2(r.err.contains("\nПрочитано: 1\n"), qPrintable(r.err));
    verify_image(image, board.contents, {0});
    const std::optional<image::ReadReport> report = read_report(image);
    QVERIFY(report);
    QCOMPARE(report->mode, image::ReadMode::plain);
    const image::ChipReadRecord *chip = report_chip(*report, 0);
    QCOMPARE(chip->state, image::ReadState::read);
    QVERIFY(!chip->board_crc);
    QCOMPARE(report->setpoints[0], image::ReadState::read);
    QCOMPARE(report->setpoints[1], image::ReadState::read);
    host.stop();
    QCOMPARE(host.overruns(), std::uint64_t{0});
}

QTEST_GUILESS_MAIN(tst_velestra_read)
#include "tst_velestra_read.moc"
