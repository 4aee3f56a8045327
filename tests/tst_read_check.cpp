// velestra-read --check end to end, as a user runs it, against the simulated board paced at
// 9600 baud behind a pseudo-terminal: a board of configuration "13" that matches its image, one
// of configuration "16" with faded bits and a swapped chip, every exit status, and Ctrl+C: the
// report on standard output and beside the image, the configuration taken from the image.
#include "check_fixtures.h"
#include "odt/check_report.h"
#include "pseudo_terminal.h"
#include "read_tool.h"
#include "sim/sim_host.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace read_tool;

namespace {

constexpr int config_16 = 15;
// Configuration "13" checked: about 8 s; "16" with two chips read in full: about 25 s.
constexpr int check_ms = 90000;

QString text_of(const QString &path)
{
    return QString::fromUtf8(file_bytes(path));
}

} // namespace

class tst_read_check : public QObject {
    Q_OBJECT
private slots:
    void a_matching_board();
    void a_board_that_differs();
    void statuses_data();
    void statuses();
    void a_signal_ends_the_check();
};

void tst_read_check::a_matching_board()
{
    const sim::BoardContents contents = sim::synthetic_contents(config_13);
    sim::BoardOptions board;
    board.contents = contents;
    sim::SimHost host;
    const QString port = QString::fromStdString(host.start(board));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("konfig13.bin");
    QVERIFY(check_fixtures::write_image(image, contents, config_13));
    // A report of an older check is replaced.
    QVERIFY(image::write_file(odt::check_report_path(image), std::vector<std::uint8_t>(10, 'x')).ok());

    const ProgramRun r = run_reader({"--port", port, "--check", image}, check_ms);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.startsWith("Velestra: сверка с образом\nОбраз: konfig13.bin\n"));
    QVERIFY(r.out.contains("\nПорт: " + port + "\nКонфигурация: 13\nИтог: плата совпадает с образом\n"));
    // No line fault, so no chip was read in full: each was proven by the board's CRC alone.
    QVERIFY2(r.out.endsWith("\nСовпадают: 17, отличаются: 0, не сверено: 0; сбоев на линии: 0\n"),
        qPrintable(r.out));
    QCOMPARE(text_of(odt::check_report_path(image)), r.out);
    // Standard error is no terminal: a line for each chip as the check decides it.
    QCOMPARE(
        r.err.split(u'\n').filter(QRegularExpression("^Банк \\d Страница \\d: совпадает с образом$")).size(),
        16);
    QVERIFY2(r.err.contains("Сверка: микросхема 1 из 16"), qPrintable(r.err));
    // The whole check takes about 8 s: a time left counted from anything but the check's start is
    // hours off.
    const QRegularExpression time_left("осталось (\\d+):(\\d\\d)");
    int estimates = 0;
    for (const QRegularExpressionMatch &left : time_left.globalMatch(r.err)) {
        ++estimates;
        QVERIFY2(left.captured(1).toInt() * 60 + left.captured(2).toInt() <= 30, qPrintable(r.err));
    }
    QVERIFY2(estimates > 0, qPrintable(r.err));
    QVERIFY(r.err.contains("Записан отчёт " + QFileInfo(odt::check_report_path(image)).absoluteFilePath()));
    host.stop();
    QCOMPARE(host.overruns(), std::uint64_t{0});
}

// Exit 1, the report written, and the two chips with their differences; quiet, standard error
// has only what differs.
void tst_read_check::a_board_that_differs()
{
    const sim::BoardContents imaged = sim::synthetic_contents(config_16);
    sim::BoardContents changed = imaged;
    const device::MemMapTags tags = device::mem_map_tags(config_16);
    const int faded_chip = device::tag_chip(tags[device::slot_of(4, 0)]);
    const int swapped_chip = device::tag_chip(tags[device::slot_of(6, 0)]);
    std::vector<int> faded;
    for (int offset : {0x0010, 0x0800, 0x1FF0}) {
        while (check_fixtures::chip_bytes(changed, faded_chip)[static_cast<std::size_t>(offset)] == 0)
            ++offset;
        faded.push_back(offset);
    }
    check_fixtures::fade_bits(changed, faded_chip, faded);
    check_fixtures::swap_in(changed, swapped_chip, device::tag_chip(tags[device::slot_of(3, 0)]));
    sim::BoardOptions board;
    board.contents = changed;
    sim::SimHost host;
    const QString port = QString::fromStdString(host.start(board));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("konfig16.bin");
    QVERIFY(check_fixtures::write_image(image, imaged, config_16));

    const ProgramRun r
        = run_reader({"--port", port, "--check", image, "--config", "16", "--quiet"}, check_ms);
    QCOMPARE(r.code, 1);
    QCOMPARE(text_of(odt::check_report_path(image)), r.out);
    QVERIFY2(r.out.contains(
                 QStringLiteral("\nМикросхема %1, банк 4, страница 0: отличается от образа: 3 байта в 3 "
                                "участках; похоже на стёртые биты (3 бита, все 1 → 0)\n    участки: ")
                     .arg(faded_chip)),
        qPrintable(r.out));
    QVERIFY(
        r.out.contains(QStringLiteral("\nМикросхема %1, банк 6, страница 0: отличается от образа: %2 байт")
                           .arg(swapped_chip)
                           .arg(check_fixtures::differing_bytes(imaged, changed, swapped_chip))));
    QVERIFY(r.out.contains("\nИтог: плата отличается от образа\n"));
    // The rest proven by their CRCs, the setpoint block with them, and no fault of the line.
    QVERIFY2(r.out.contains("\nБлок уставок 173000-173036: совпадает с образом\n"), qPrintable(r.out));
    QVERIFY2(r.out.endsWith(", отличаются: 2, не сверено: 0; сбоев на линии: 0\n"), qPrintable(r.out));
    QCOMPARE(r.err,
        QStringLiteral("Банк 4 Страница 0: отличается от образа\nБанк 6 Страница 0: отличается от образа\n"));
    host.stop();
}

void tst_read_check::statuses_data()
{
    QTest::addColumn<bool>("nobody"); // PORT a pseudo-terminal that no board answers on
    QTest::addColumn<QStringList>("args"); // PORT and IMAGE stand for the port and a matching image
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("with --all") << false << QStringList{"--port", "PORT", "--check", "IMAGE", "--all"} << 2
                                << "velestra-read: --check и --all вместе не указываются\n";
    QTest::newRow("with -o") << false << QStringList{"--port", "PORT", "--check", "IMAGE", "-o", "x.bin"} << 2
                             << "velestra-read: --check и --output вместе не указываются\n";
    QTest::newRow("without a port") << false << QStringList{"--check", "IMAGE"} << 2
                                    << "velestra-read: не указан порт: --port ПОРТ\n";
    QTest::newRow("another configuration")
        << false << QStringList{"--port", "PORT", "--check", "IMAGE", "--config", "5"} << 2
        << " снят с конфигурации 13, а указана --config 5\n";
    QTest::newRow("no full image") << false << QStringList{"--port", "PORT", "--check", "DAMAGED"} << 2
                                   << "не годится: ";
    QTest::newRow("a port that does not open")
        << false << QStringList{"--port", "/dev/velestra-no-such-port", "--check", "IMAGE"} << 3
        << "/dev/velestra-no-such-port";
    QTest::newRow("a board that does not answer")
        << true << QStringList{"--port", "PORT", "--check", "IMAGE"} << 4 << "Нет данных от МС1201.\n";
}

// Nothing but the silent board's case types anything; no report is written unless the check
// went to its end.
void tst_read_check::statuses()
{
    QFETCH(bool, nobody);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString image = dir.filePath("konfig13.bin");
    QVERIFY(check_fixtures::write_image(image, sim::synthetic_contents(config_13), config_13));
    const QString damaged = dir.filePath("damaged.bin");
    QVERIFY(image::write_file(damaged, std::vector<std::uint8_t>(64, 0)).ok());
    PseudoTerminal terminal;
    args.replaceInStrings(QRegularExpression("^PORT$"), nobody ? terminal.slave_path() : "/dev/null");
    args.replaceInStrings(QRegularExpression("^IMAGE$"), image);
    args.replaceInStrings(QRegularExpression("^DAMAGED$"), damaged);
    const ProgramRun r = run_reader(args, 20000);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QVERIFY(!QFile::exists(odt::check_report_path(image)));
}

// Ctrl+C in the middle of the check: status 130 once the board is at its prompt again, and no
// report, for a check that did not go to its end answers nothing.
void tst_read_check::a_signal_ends_the_check()
{
    const sim::BoardContents contents = sim::synthetic_contents(config_13);
    sim::BoardOptions board;
    board.contents = contents;
    sim::SimHost host;
    const QString port = QString::fromStdString(host.start(board));
    QVERIFY2(!port.isEmpty(), host.error().c_str());
    QTemporaryDir dir;
    const QString image = dir.filePath("konfig13.bin");
    QVERIFY(check_fixtures::write_image(image, contents, config_13));
    QProcess reader;
    reader.start(reader_program, {"--port", port, "--check", image});
    Listener listener(reader);
    QVERIFY(listener.wait_for("Сверка: микросхема 4 из 16"));
    QCOMPARE(::kill(static_cast<pid_t>(reader.processId()), SIGINT), 0);
    QVERIFY(reader.waitForFinished(bank_ms));
    QCOMPARE(reader.exitCode(), 128 + SIGINT);
    const QString said = listener.rest();
    QVERIFY2(said.endsWith("\nСверка прервана\n"), qPrintable(said));
    QCOMPARE(reader.readAllStandardOutput(), QByteArray());
    QVERIFY(!QFile::exists(odt::check_report_path(image)));
    host.stop();
}

QTEST_GUILESS_MAIN(tst_read_check)
#include "tst_read_check.moc"
