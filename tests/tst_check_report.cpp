// The words of a check against an image: the report's lines for each kind of finding, the counts
// in Russian, the ranges listed and those only counted, and the bytes the chip viewer highlights.
#include "device/octal_word.h"
#include "image/image_diff.h"
#include "odt/check_report.h"

#include <QTest>

#include <memory>

using odt::PartFinding;
using State = PartFinding::State;

namespace {

constexpr int config_1 = 0; // chips 0-5: bank 2, banks 3-5 page 0, bank 6 pages 1 and 2

struct Checked {
    image::ImageContents image;
    std::unique_ptr<device::DeviceStore> store = std::make_unique<device::DeviceStore>();
    odt::BoardCheck check;

    Checked()
    {
        image.header[0] = config_1;
        for (std::size_t i = 0; i < image.rom.size(); ++i)
            image.rom[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
        for (std::size_t i = 0; i < image.setpoints.size(); ++i)
            image.setpoints[i] = static_cast<std::uint8_t>(i);
        std::copy(image.rom.begin(), image.rom.end(), store->rom_image.begin());
        store->setpoint_block = image.setpoints;
        check = odt::BoardCheck(image, device::mem_map_tags(config_1));
        for (int part = 0; part < check.parts(); ++part)
            check.next_part(odt::TransferTime{}, true);
        for (int chip = 0; chip < 6; ++chip)
            odt::crc_came(check.chip(chip), check.image_crc_of_chip(chip), check.image_crc_of_chip(chip));
        odt::crc_came(check.setpoints(), check.image_crc_of_setpoints(), check.image_crc_of_setpoints());
    }

    // Chip `chip` read in full with the bytes at `offsets` changed by `mask`.
    void read_differing(int chip, const std::vector<int> &offsets, std::uint8_t mask)
    {
        for (const int offset : offsets)
            store->chip(chip)[static_cast<std::size_t>(offset)] ^= mask;
        store->rom_loaded[chip] = 1;
        store->rom_image_check[chip] = {device::ImageMatch::differs, {}};
        PartFinding &finding = check.chip(chip);
        finding = {};
        odt::crc_came(finding, 1, check.image_crc_of_chip(chip));
        odt::crc_came(finding, 1, check.image_crc_of_chip(chip));
        odt::read_came(finding, false);
    }

    QStringList lines() const
    {
        const odt::CheckHeader header{QStringLiteral("konfig1.bin"),
            QDateTime(QDate(2027, 1, 4), QTime(12, 30, 5)), QStringLiteral("/dev/ttyUSB0")};
        return odt::format_check_report(header, check, *store).split(u'\n');
    }
    QString line_of(const QString &start) const { return lines().filter(start).value(0); }
};

} // namespace

class tst_check_report : public QObject {
    Q_OBJECT
private slots:
    void a_matching_board();
    void a_chip_that_differs_data();
    void a_chip_that_differs();
    void ranges_past_the_listed_are_counted();
    void parts_not_read_or_not_checked();
    void setpoint_words_that_differ();
    void bytes_for_the_viewer();
};

void tst_check_report::a_matching_board()
{
    Checked checked;
    QVERIFY(odt::board_matches(checked.check));
    QCOMPARE(checked.lines(),
        QStringList({"Velestra: сверка с образом", "Образ: konfig1.bin", "Дата: 2027-01-04 12:30:05",
            "Порт: /dev/ttyUSB0", "Конфигурация: 1", "Итог: плата совпадает с образом", "",
            "Микросхема 0, банк 2, страница 0: совпадает с образом",
            "Микросхема 1, банк 3, страница 0: совпадает с образом",
            "Микросхема 2, банк 4, страница 0: совпадает с образом",
            "Микросхема 3, банк 5, страница 0: совпадает с образом",
            "Микросхема 4, банк 6, страница 1: совпадает с образом",
            "Микросхема 5, банк 6, страница 2: совпадает с образом",
            "Блок уставок 173000-173036: совпадает с образом", "",
            "Совпадают: 7, отличаются: 0, не сверено: 0; сбоев на линии: 0", ""}));
    QCOMPARE(odt::check_report_path(QStringLiteral("/tmp/konfig1.bin")),
        QStringLiteral("/tmp/konfig1.bin.check.txt"));
}

void tst_check_report::a_chip_that_differs_data()
{
    QTest::addColumn<std::vector<int>>("offsets"); // in chip 1, bank 3
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("lines");
    // The image's byte i holds i * 37 + i / 256, modulo 256: chip 1's byte 0x101 is 0x46, bit 0 clear.
    QTest::newRow("one bit, 1 -> 0 or 0 -> 1")
        << std::vector{0x101} << 0x01
        << QStringList{"Микросхема 1, банк 3, страница 0: отличается от образа: 1 байт "
                       "в 1 участке; похоже на стёртые биты (1 бит, все 0 → 1)",
               "    участки: 060400", "    060400: в образе 043041, на плате 043441"};
    QTest::newRow("two bytes of one word, one bit each")
        << std::vector{0x10, 0x11} << 0x80
        << QStringList{"Микросхема 1, банк 3, страница 0: отличается от образа: 2 байта в 1 участке",
               "    участки: 060020", "    060020: в образе 112560, на плате 012760"};
    QTest::newRow("five bytes, two runs")
        << std::vector{0, 2, 4, 0x21, 0x22} << 0xFF
        << QStringList{"Микросхема 1, банк 3, страница 0: отличается от образа: 5 байт в 2 участках",
               "    участки: 060000-060004, 060040-060042", "    060000: в образе 042440, на плате 042737",
               "    060002: в образе 107552, на плате 107625", "    060004: в образе 154664, на плате 154513",
               "    060040: в образе 162700, на плате 015300"};
}

void tst_check_report::a_chip_that_differs()
{
    QFETCH(std::vector<int>, offsets);
    QFETCH(int, mask);
    QFETCH(QStringList, lines);
    Checked checked;
    checked.read_differing(1, offsets, static_cast<std::uint8_t>(mask));
    QVERIFY(!odt::board_matches(checked.check));
    const QStringList all = checked.lines();
    const qsizetype at = all.indexOf(lines.first());
    QVERIFY2(at >= 0, qPrintable(all.join(u'\n')));
    QCOMPARE(all.mid(at, lines.size()), lines);
    QCOMPARE(
        all.at(at + lines.size()), QStringLiteral("Микросхема 2, банк 4, страница 0: совпадает с образом"));
    QVERIFY(all.contains(QStringLiteral("Итог: плата отличается от образа")));
    QVERIFY(all.contains(QStringLiteral("Совпадают: 6, отличаются: 1, не сверено: 0; сбоев на линии: 0")));
}

// A chip of another firmware: 21 runs, sixteen listed eight to a line, five counted.
void tst_check_report::ranges_past_the_listed_are_counted()
{
    Checked checked;
    std::vector<int> offsets;
    for (int run = 0; run < 21; ++run)
        offsets.push_back(run * 0100);
    checked.read_differing(3, offsets, 0x0F);
    const QStringList all = checked.lines();
    const qsizetype at = all.indexOf(
        QStringLiteral("Микросхема 3, банк 5, страница 0: отличается от образа: 21 байт в 21 участке"));
    QVERIFY2(at >= 0, qPrintable(all.join(u'\n')));
    QCOMPARE(all.at(at + 1),
        QStringLiteral("    участки: 120000, 120100, 120200, 120300, 120400, 120500, 120600, 120700"));
    QCOMPARE(all.at(at + 2),
        QStringLiteral("             121000, 121100, 121200, 121300, 121400, 121500, 121600, 121700"));
    QCOMPARE(all.at(at + 3), QStringLiteral("    и ещё 5 участков"));
    QVERIFY(all.at(at + 4).startsWith(QStringLiteral("    120000: в образе ")));
    QCOMPARE(all.mid(at + 4).filter(QStringLiteral(": в образе ")).size(), qsizetype{image::listed_changes});
}

void tst_check_report::parts_not_read_or_not_checked()
{
    Checked checked;
    PartFinding &unread = checked.check.chip(0);
    unread = {};
    odt::crc_came(unread, 0054321, checked.check.image_crc_of_chip(0));
    odt::crc_came(unread, 0054321, checked.check.image_crc_of_chip(0));
    odt::read_failed(unread, QStringLiteral("данные пришли не все"));
    PartFinding &unchecked = checked.check.chip(4);
    unchecked = {};
    odt::check_failed(unchecked, QStringLiteral("плата читала с 000000, а не с 140000"));
    PartFinding &repaired = checked.check.chip(5);
    repaired = {};
    odt::crc_came(repaired, 1, checked.check.image_crc_of_chip(5));
    odt::crc_came(repaired, 2, checked.check.image_crc_of_chip(5));
    odt::crc_came(repaired, 3, checked.check.image_crc_of_chip(5));
    odt::read_came(repaired, true);
    const QString image_crc = device::octal_word_text(checked.check.image_crc_of_chip(0));
    QCOMPARE(checked.line_of(QStringLiteral("Микросхема 0,")),
        QStringLiteral("Микросхема 0, банк 2, страница 0: отличается от образа: CRC платы 054321, образа %1; "
                       "прочитать с проверкой не удалось: данные пришли не все")
            .arg(image_crc));
    QCOMPARE(checked.line_of(QStringLiteral("Микросхема 4,")),
        QStringLiteral("Микросхема 4, банк 6, страница 1: не сверена: плата читала с 000000, а не с 140000"));
    QCOMPARE(checked.line_of(QStringLiteral("Микросхема 5,")),
        QStringLiteral(
            "Микросхема 5, банк 6, страница 2: совпадает с образом; сбой на линии: CRC не сошлась, а "
            "прочитанное совпадает с образом"));
    QCOMPARE(checked.line_of(QStringLiteral("Итог: ")), QStringLiteral("Итог: плата отличается от образа"));
    QCOMPARE(checked.line_of(QStringLiteral("Совпадают: ")),
        QStringLiteral("Совпадают: 5, отличаются: 1, не сверено: 1; сбоев на линии: 1"));

    // Nothing found different, but not everything checked: the board is not said to match.
    unread = {};
    odt::crc_came(unread, checked.check.image_crc_of_chip(0), checked.check.image_crc_of_chip(0));
    QVERIFY(!odt::board_matches(checked.check));
    QCOMPARE(checked.line_of(QStringLiteral("Итог: ")),
        QStringLiteral("Итог: сверено не всё: плата могла отличаться там, где сверить не удалось"));
}

void tst_check_report::setpoint_words_that_differ()
{
    Checked checked;
    checked.store->setpoint_block[2] = 0xFF;
    checked.store->setpoint_block[31] = 0;
    PartFinding &setpoints = checked.check.setpoints();
    setpoints = {};
    odt::crc_came(setpoints, 7, checked.check.image_crc_of_setpoints());
    odt::crc_came(setpoints, 7, checked.check.image_crc_of_setpoints());
    odt::read_came(setpoints, false);
    const QStringList all = checked.lines();
    const qsizetype at
        = all.indexOf(QStringLiteral("Блок уставок 173000-173036: отличается от образа: 2 слова"));
    QVERIFY2(at >= 0, qPrintable(all.join(u'\n')));
    QCOMPARE(all.mid(at + 1, 2),
        QStringList({"    173002: в образе 001402, на плате 001777",
            "    173036: в образе 017436, на плате 000036"}));
}

// Only a chip read in full and still held as read then: its differing bytes as runs of offsets,
// with the image's bytes; a chip found equal, with none.
void tst_check_report::bytes_for_the_viewer()
{
    Checked checked;
    checked.read_differing(2, {0x10, 0x11, 0x12, 0x40}, 0x01);
    const std::optional<image::ChipDifference> difference
        = odt::chip_difference(checked.check, *checked.store, 2);
    QVERIFY(difference);
    QCOMPARE(difference->ranges.size(), std::size_t{2});
    QCOMPARE(difference->ranges[0].offset, 0x10);
    QCOMPARE(difference->ranges[0].length, 3);
    QCOMPARE(difference->ranges[1].offset, 0x40);
    QCOMPARE(difference->ranges[1].length, 1);
    QVERIFY(std::ranges::equal(difference->image, checked.image.chip(2)));

    QVERIFY(!odt::chip_difference(checked.check, *checked.store, 3)); // found equal, not read
    checked.store->rom_loaded[3] = 1;
    checked.store->rom_image_check[3] = {device::ImageMatch::matches, {}};
    QVERIFY(odt::chip_difference(checked.check, *checked.store, 3)->ranges.empty());
    // Read anew since: the finding belongs to the old bytes.
    checked.store->rom_image_check[2] = {};
    QVERIFY(!odt::chip_difference(checked.check, *checked.store, 2));
}

QTEST_GUILESS_MAIN(tst_check_report)
#include "tst_check_report.moc"
