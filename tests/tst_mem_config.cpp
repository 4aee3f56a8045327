/*
 * Checks the table of memory configurations and the mapping from a record's byte number to its
 * bank and page. The tests read the table through mem_config() with zero-based indexes, so index
 * 20 is the configuration labelled 21. General rules are run over each record as a data-driven
 * test, while the chips in use and the runs that cross banks are compared with fixed values for
 * selected configurations.
 */
#include "device/mem_config.h"

#include <QTest>

#include <set>

using device::config_bytes;
using device::mem_config;

namespace {

QList<int> chips_of(int index)
{
    // A chip can fill several bytes of a record. The set keeps it once and in ascending order,
    // which the comparison with the ordered expected lists relies on.
    std::set<int> chips;
    for (std::uint8_t v : mem_config()[index]) {
        if (device::is_rom(v))
            chips.insert(device::rom_chip(v));
    }
    return {chips.begin(), chips.end()};
}

QList<int> chip_range(int first, int last)
{
    QList<int> chips;
    for (int c = first; c <= last; ++c)
        chips.append(c);
    return chips;
}

} // namespace

class tst_mem_config : public QObject {
    Q_OBJECT
private slots:
    void record_bytes_follow_banks_and_pages();
    void invariants_data();
    void invariants();
    void chips_in_use_data();
    void chips_in_use();
    void configuration_21_runs_cross_banks();
};

// Byte of bank 1 or 2, page p: 1 + (bank-1)*4 + p; of banks 3 to 6: 9 + (bank-3)*8 + p.
void tst_mem_config::record_bytes_follow_banks_and_pages()
{
    QCOMPARE(device::record_slot(0).bank, 0);
    for (int k = 1; k < config_bytes; ++k) {
        const auto at = device::record_slot(k);
        const int byte = at.bank <= 2 ? 1 + (at.bank - 1) * 4 + at.page : 9 + (at.bank - 3) * 8 + at.page;
        QCOMPARE(byte, k);
        // The formula alone would accept bank 1, page 4, since 1 + 0 + 4 = 5 is also the byte of
        // bank 2, page 0. The page limit rules that out.
        QVERIFY(at.page < (at.bank <= 2 ? 4 : 8));
    }
    QCOMPARE(device::record_slot(40).bank, 6);
    QCOMPARE(device::record_slot(40).page, 7);
}

void tst_mem_config::invariants_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < device::config_count; ++i)
        QTest::newRow(qPrintable(QString::number(i + 1))) << i;
}

void tst_mem_config::invariants()
{
    QFETCH(int, index);
    const device::MemConfigRecord &record = mem_config()[index];

    QCOMPARE(record[0], std::uint8_t{0x00});
    QVERIFY2(record[1] != 0x00, "bank 1, page 0 must not continue the bank 0 block");

    // Equal bytes must lie together in one run. A value enters this set as soon as the next byte
    // differs, so in 07 07 14 07 the last byte finds 07 already finished and fails.
    std::set<std::uint8_t> finished_runs;
    for (int k = 0; k < config_bytes; ++k) {
        QVERIFY2(record[k] < 0x20, qPrintable(QStringLiteral("byte %1").arg(k)));
        if (k > 0 && record[k] != record[k - 1]) {
            finished_runs.insert(record[k - 1]);
            QVERIFY2(!finished_runs.contains(record[k]),
                qPrintable(
                    QStringLiteral("value %1 starts a second run at byte %2").arg(record[k], 0, 16).arg(k)));
        }
    }
}

void tst_mem_config::chips_in_use_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("chips");
    QTest::newRow("1") << 0 << chip_range(0, 5);
    QTest::newRow("5: no chip 0") << 4 << chip_range(1, 8);
    QTest::newRow("13: all chips") << 12 << chip_range(0, 15);
    QTest::newRow("14: all chips") << 13 << chip_range(0, 15);
    QTest::newRow("17: no ROM") << 16 << QList<int>{};
    QTest::newRow("21") << 20 << chip_range(1, 8);
}

void tst_mem_config::chips_in_use()
{
    QFETCH(int, index);
    QFETCH(QList<int>, chips);
    QCOMPARE(chips_of(index), chips);
}

// RAM block 07 fills bank 4 and pages 0-2 of bank 5; chip 4 runs from bank 5 page 6 to bank 6 page 2.
void tst_mem_config::configuration_21_runs_cross_banks()
{
    const device::MemConfigRecord &record = mem_config()[20];
    // Byte 17 is 9 + (4 - 3) * 8 + 0 and byte 27 is 9 + (5 - 3) * 8 + 2. The bytes on both sides
    // must differ, or the run would be longer than stated.
    for (int k = 17; k <= 27; ++k)
        QCOMPARE(record[k], std::uint8_t{0x07});
    QVERIFY(record[16] != 0x07 && record[28] != 0x07);
    for (int k = 31; k <= 35; ++k)
        QCOMPARE(record[k], std::uint8_t{0x14});
    QVERIFY(record[30] != 0x14 && record[36] != 0x14);
    QCOMPARE(device::record_slot(31).bank, 5);
    QCOMPARE(device::record_slot(31).page, 6);
    QCOMPARE(device::record_slot(35).bank, 6);
    QCOMPARE(device::record_slot(35).page, 2);
}

QTEST_GUILESS_MAIN(tst_mem_config)
#include "tst_mem_config.moc"
