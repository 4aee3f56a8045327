// The read report beside a saved image: its exact text, the tool reading its own
// reports back, and the report made of what the device store knows of each read.
#include "image/read_report.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using device::ReadTime;
using device::SetpointHalf;
using image::ChipReadRecord;
using image::ReadMode;
using image::ReadReport;
using image::ReadState;
using std::chrono::milliseconds;

namespace {

// One chip in each of the five read states, so that one text covers every wording. The cells are
// made up for the purpose and need not match the map of configuration 13. The mode is not set: the
// expected text relies on its default, verified.
ReadReport sample()
{
    ReadReport report;
    report.image_name = QStringLiteral("konfig13_2026-12-16.bin");
    // CRCs are written in octal here because the report prints them so, in six digits: 0123456
    // gives 123456, and 077 below gives 000077.
    report.image_crc = 0123456;
    report.when = QDateTime(QDate(2026, 12, 16), QTime(19, 30, 12));
    report.port = QStringLiteral("/dev/ttyUSB0");
    report.configuration = 13;
    // The order is chip, bank, page, state, the board's CRC, reads, seconds, fault. 28.25 is an
    // exact tie in binary and is expected as 28.3, so a formatter that rounds ties to even, giving
    // 28.2, would fail `text`.
    report.chips = {
        {0, 1, 0, ReadState::verified, 0123456, 1, 9.44, {}},
        {1, 2, 0, ReadState::failed, 077, 3, 28.25, QStringLiteral("контрольная сумма не сошлась")},
        {2, 3, 1, ReadState::read, std::nullopt, 1, 17.6, {}},
        {3, 5, 2, ReadState::not_read, std::nullopt, 0, std::nullopt, {}},
        {4, 6, 7, ReadState::cut_short, std::nullopt, 1, std::nullopt, {}},
    };
    // The first is the low half, 173000-173016, the second the high one, 173020-173036.
    report.setpoints = {ReadState::verified, ReadState::not_read};
    return report;
}

// How chip 1 of configuration "1" (bank 3, page 0) was read, on the engine's clock.
enum class Chip1 { not_read, plain, verified, verified_third_time, failed, cut_short };

// A store of configuration "1" whose chip 0 (bank 2) was read and verified from 10 s to 19.5 s,
// and chip 1 as `how`, from 20 s on.
std::unique_ptr<device::DeviceStore> store_with(Chip1 how)
{
    // No configuration is set: a new store stands at configuration "1", which is what the report
    // is then expected to print.
    auto store = std::make_unique<device::DeviceStore>();
    store->read_port = QStringLiteral("/dev/ttyUSB0");
    // Follows a real read's order: begin with the attempt's number, stamp the start, end. The
    // report's seconds are end less start, here 19.5 − 10 = 9.5.
    store->begin_chip_read(0, 1);
    store->stamp_reads(ReadTime(milliseconds(10'000)));
    store->chip_reads[0].end(ReadTime(milliseconds(19'500)));
    store->rom_loaded[0] = 1;
    store->rom_check[0] = device::Check::verified;
    store->rom_board_crc[0] = 012345;
    if (how == Chip1::not_read)
        return store;
    store->begin_chip_read(1, 1);
    store->stamp_reads(ReadTime(milliseconds(20'000)));
    // Two more reads of the same chip. The start stays that of the first read, so the time covers
    // all three: 48.43 − 20 = 28.43 s, printed as 28.4 with 3 reads.
    if (how == Chip1::verified_third_time) {
        store->begin_chip_read(1, 2);
        store->stamp_reads(ReadTime(milliseconds(29'000)));
        store->begin_chip_read(1, 3);
    }
    // Begun and stamped but without an end: the report counts the read and has no seconds to show.
    if (how == Chip1::cut_short)
        return store;
    // A single read takes 28.96 − 20 = 8.96 s, printed as 9.0.
    store->chip_reads[1].end(ReadTime(milliseconds(how == Chip1::verified_third_time ? 48'430 : 28'960)));
    if (how == Chip1::failed)
        store->rom_failure[1] = QStringLiteral("контрольная сумма не сошлась");
    // A failed chip is loaded as well: its bytes are in the store, only not proven.
    store->rom_loaded[1] = 1;
    // Set for the plain read too, although its line is expected to show "-": the report must give
    // the board's CRC only for a chip that was checked.
    store->rom_board_crc[1] = 0177;
    store->rom_check[1] = how == Chip1::plain ? device::Check::unchecked
        : how == Chip1::failed                ? device::Check::failed
                                              : device::Check::verified;
    return store;
}

} // namespace

// Lets the enum be a column of a test table. It has to stand at global scope, after the enum and
// before the first use in `addColumn`.
Q_DECLARE_METATYPE(Chip1)

class tst_read_report : public QObject {
    Q_OBJECT
private slots:
    void text();
    void read_back();
    void not_a_report_data();
    void not_a_report();
    void of_the_store_data();
    void of_the_store();
    void setpoint_halves_of_the_store();
    void saved_beside_the_image();
};

// The whole text is compared, column widths included, since the tool reads this format back. The
// total counts verified, failed and plain chips as read, 3 of 5, but not the unread or the
// interrupted one. The mode line comes from the report's own field, not from the chips: chip 2 was
// read plain and the line still says verified.
void tst_read_report::text()
{
    QCOMPARE(image::format_read_report(sample()),
        QStringLiteral("Velestra: отчёт о чтении\n"
                       "Образ: konfig13_2026-12-16.bin\n"
                       "CRC образа: 123456\n"
                       "Дата: 2026-12-16 19:30:12\n"
                       "Порт: /dev/ttyUSB0\n"
                       "Конфигурация: 13\n"
                       "Режим: с проверкой\n"
                       "\n"
                       "Микросхема  Банк  Стр.  CRC платы  Попыток  Секунд  Состояние\n"
                       "         0     1     0     123456        1     9.4  проверена\n"
                       "         1     2     0     000077        3    28.3  не прошла проверку: контрольная "
                       "сумма не сошлась\n"
                       "         2     3     1          -        1    17.6  считана без проверки\n"
                       "         3     5     2          -        0       -  не считана\n"
                       "         4     6     7          -        1       -  чтение прервано\n"
                       "\n"
                       "Блок уставок 173000-173016: проверен\n"
                       "Блок уставок 173020-173036: не считан\n"
                       "Итого: считано микросхем 3 из 5, проверено 1\n"));
}

// Compares field by field, to name the one that differs. The seconds are left out because the text
// keeps one decimal: 9.44 comes back as 9.4.
void tst_read_report::read_back()
{
    const std::optional<ReadReport> back = image::parse_read_report(image::format_read_report(sample()));
    QVERIFY(back);
    const ReadReport want = sample();
    QCOMPARE(back->image_name, want.image_name);
    QCOMPARE(back->image_crc, want.image_crc);
    QCOMPARE(back->when, want.when);
    QCOMPARE(back->port, want.port);
    QCOMPARE(back->configuration, 13);
    QCOMPARE(back->mode, ReadMode::verified);
    // Checked before the loop, which indexes both lists by the wanted size.
    QCOMPARE(back->chips.size(), want.chips.size());
    for (std::size_t i = 0; i < want.chips.size(); ++i) {
        QCOMPARE(back->chips[i].chip, want.chips[i].chip);
        QCOMPARE(back->chips[i].page, want.chips[i].page);
        QCOMPARE(back->chips[i].state, want.chips[i].state);
        QCOMPARE(back->chips[i].board_crc, want.chips[i].board_crc);
        QCOMPARE(back->chips[i].attempts, want.chips[i].attempts);
        QCOMPARE(back->chips[i].fault, want.chips[i].fault);
    }
    QCOMPARE(back->setpoints, want.setpoints);
}

// Each row after the first two spoils one line of a good report. `replace` and `remove` change the
// string in place, hence the copy of `good`. If the format's wording changes and the searched text
// is no longer found, the report stays good and the row fails, so the two must be changed
// together.
void tst_read_report::not_a_report_data()
{
    QTest::addColumn<QString>("text");
    const QString good = image::format_read_report(sample());
    QTest::newRow("empty") << QString();
    QTest::newRow("another text") << QStringLiteral("Hello\n");
    // Only chip 0's line ends in this word; the setpoint line has the masculine form, one letter
    // shorter.
    QTest::newRow("a chip's state unknown")
        << QString(good).replace(QStringLiteral("проверена\n"), QStringLiteral("хорошая\n"));
    QTest::newRow("a setpoint half's line gone")
        << QString(good).remove(QStringLiteral("Блок уставок 173020-173036: не считан\n"));
    QTest::newRow("the configuration not a number")
        << QString(good).replace(QStringLiteral("Конфигурация: 13"), QStringLiteral("Конфигурация: x"));
    QTest::newRow("the image's CRC not octal")
        << QString(good).replace(QStringLiteral("CRC образа: 123456"), QStringLiteral("CRC образа: 12345a"));
    QTest::newRow("a mode unknown") << QString(good).replace(
        QStringLiteral("Режим: с проверкой"), QStringLiteral("Режим: быстрый"));
}

void tst_read_report::not_a_report()
{
    QFETCH(QString, text);
    QVERIFY(!image::parse_read_report(text));
}

// The date is when the last finished read ended, carried from the engine's clock to the calendar:
// 60 s is 19:30:40. With chip 1 ending at 28.96 s that is 31.04 s earlier, 19:30:08.96, printed as
// 19:30:08. With chip 1 unread it is chip 0's end at 19.5 s, 40.5 s earlier, so 19:29:59.
void tst_read_report::of_the_store_data()
{
    QTest::addColumn<Chip1>("how");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("date");
    QTest::newRow("not read") << Chip1::not_read
                              << QStringLiteral(
                                     "         1     3     0          -        0       -  не считана")
                              << QStringLiteral("с проверкой") << QStringLiteral("2026-12-16 19:29:59");
    // Chip 0 is verified and chip 1 plain, so the mode names both ways of reading.
    QTest::newRow("read plain") << Chip1::plain
                                << QStringLiteral(
                                       "         1     3     0          -        1     9.0  считана без "
                                       "проверки")
                                << QStringLiteral("с проверкой и без неё")
                                << QStringLiteral("2026-12-16 19:30:08");
    QTest::newRow("verified") << Chip1::verified
                              << QStringLiteral(
                                     "         1     3     0     000177        1     9.0  проверена")
                              << QStringLiteral("с проверкой") << QStringLiteral("2026-12-16 19:30:08");
    // The end at 48.43 s is 11.57 s before the clock's 60 s, which gives 19:30:28.
    QTest::newRow("verified on the third read")
        << Chip1::verified_third_time
        << QStringLiteral("         1     3     0     000177        3    28.4  проверена")
        << QStringLiteral("с проверкой") << QStringLiteral("2026-12-16 19:30:28");
    QTest::newRow("failed") << Chip1::failed
                            << QStringLiteral(
                                   "         1     3     0     000177        1     9.0  не прошла проверку: "
                                   "контрольная сумма не сошлась")
                            << QStringLiteral("с проверкой") << QStringLiteral("2026-12-16 19:30:08");
    // A read without an end does not move the date: it stays at chip 0's end, as in the "not read"
    // row.
    QTest::newRow("cut short") << Chip1::cut_short
                               << QStringLiteral("         1     3     0          -        1       -  чтение "
                                                 "прервано")
                               << QStringLiteral("с проверкой") << QStringLiteral("2026-12-16 19:29:59");
}

// Chip 0 is always read and verified; the engine's clock reads 60 s at 19:30:40.
void tst_read_report::of_the_store()
{
    QFETCH(Chip1, how);
    QFETCH(QString, line);
    QFETCH(QString, mode);
    QFETCH(QString, date);
    const auto store = store_with(how);
    // The context pairs a calendar time with the engine's clock at the same moment; the report
    // needs both to date a read.
    const image::ReportContext context{QStringLiteral("konfig1.bin"), 0777,
        QDateTime(QDate(2026, 12, 16), QTime(19, 30, 40)), ReadTime(milliseconds(60'000)), true};
    const QStringList lines = image::format_read_report(image::read_report_of(*store, context)).split(u'\n');
    QCOMPARE(lines.mid(0, 9),
        (QStringList{QStringLiteral("Velestra: отчёт о чтении"), QStringLiteral("Образ: konfig1.bin"),
            QStringLiteral("CRC образа: 000777"), QStringLiteral("Дата: ") + date,
            QStringLiteral("Порт: /dev/ttyUSB0"), QStringLiteral("Конфигурация: 1"),
            QStringLiteral("Режим: ") + mode, QString(),
            QStringLiteral("Микросхема  Банк  Стр.  CRC платы  Попыток  Секунд  Состояние")}));
    QCOMPARE(lines[9], QStringLiteral("         0     2     0     012345        1     9.5  проверена"));
    QCOMPARE(lines[10], line);
    // Configuration "1" has six ROM chips, in bank order.
    QCOMPARE(lines[14], QStringLiteral("         5     6     2          -        0       -  не считана"));
    QCOMPARE(lines[15], QString());
    QCOMPARE(lines[16], QStringLiteral("Блок уставок 173000-173016: не считан"));
}

// A half read and proven, a half whose sum never agreed; nothing else read: the mode is the
// setpoint reads', the chips all unread.
void tst_read_report::setpoint_halves_of_the_store()
{
    // Index 0 of the store's setpoint arrays is the low half and 1 the high one; the failure text
    // must be set under the same index as the check.
    auto store = std::make_unique<device::DeviceStore>();
    store->begin_setpoint_read(SetpointHalf::low, 1);
    store->setpoint_reads[0].end(ReadTime(milliseconds(5'000)));
    store->setpoint_loaded[0] = 1;
    store->setpoint_check[0] = device::Check::verified;
    store->begin_setpoint_read(SetpointHalf::high, 3);
    store->setpoint_reads[1].end(ReadTime(milliseconds(9'000)));
    store->setpoint_failure[1] = QStringLiteral("контрольная сумма не сошлась");
    store->setpoint_loaded[1] = 1;
    store->setpoint_check[1] = device::Check::failed;
    // The clock stands at 9 s, just when the last read ended, so the date is expected to be
    // exactly the time given. No CRC is given for the image.
    const image::ReportContext context{QStringLiteral("konfig1.bin"), std::nullopt,
        QDateTime(QDate(2026, 12, 16), QTime(19, 30, 40)), ReadTime(milliseconds(9'000)), false};
    const QString text = image::format_read_report(image::read_report_of(*store, context));
    QVERIFY2(
        text.contains(QStringLiteral("Блок уставок 173000-173016: проверен\n"
                                     "Блок уставок 173020-173036: не прошёл проверку: контрольная сумма не "
                                     "сошлась\n"
                                     "Итого: считано микросхем 0 из 6, проверено 0\n")),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nРежим: с проверкой\n")));
    QVERIFY(text.contains(QStringLiteral("\nДата: 2026-12-16 19:30:40\n")));
    // Without a CRC the line is dropped altogether, not printed empty, and the parser below must
    // accept a report that lacks it.
    QVERIFY(!text.contains(QStringLiteral("CRC образа")));
    const std::optional<ReadReport> back = image::parse_read_report(text);
    QVERIFY(back);
    QCOMPARE(back->setpoints, (std::array{ReadState::verified, ReadState::failed}));
    // The fault follows the state after a colon in the text, so it must come back without the
    // words before it.
    QCOMPARE(back->setpoint_faults[1], QStringLiteral("контрольная сумма не сошлась"));
}

// The report names the file it was written beside and holds the CRC of its bytes on disk.
void tst_read_report::saved_beside_the_image()
{
    QTemporaryDir dir;
    const QString image_path = dir.filePath(QStringLiteral("konfig1_2026-12-16.bin"));
    QFile image_file(image_path);
    QVERIFY(image_file.open(QIODevice::WriteOnly));
    image_file.write("123456789");
    // Closed before the report is made: the CRC is taken from the file on disk, and bytes still in
    // the buffer would be missed.
    image_file.close();
    const auto store = store_with(Chip1::verified);
    const image::FileStatus status = image::save_read_report(image_path, *store, {});
    QVERIFY2(status.ok(), qPrintable(status.reason));
    // `.txt` is added to the full name, giving `.bin.txt`, and does not replace the image's
    // extension.
    QFile report(image_path + QStringLiteral(".txt"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const std::optional<ReadReport> back = image::parse_read_report(QString::fromUtf8(report.readAll()));
    QVERIFY(back);
    // The name alone, without the folder.
    QCOMPARE(back->image_name, QStringLiteral("konfig1_2026-12-16.bin"));
    // CRC-16/UMTS's check value.
    QCOMPARE(back->image_crc, std::optional<std::uint16_t>(0xFEE8));
    // The report lists the whole configuration, not just the two chips that were read.
    QCOMPARE(back->chips.size(), std::size_t{6});
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_read_report)
#include "tst_read_report.moc"
