// Chips a read cannot have meant: copies of another chip of the configuration,
// or all 0x00 or 0xFF, named in one message with the likely cause.
#include "device/doubtful_chips.h"

#include <QTest>

#include <algorithm>

using device::DeviceStore;

namespace {

// Configuration "13" (b2p0, b3p0, b4p0, b5p0-b5p6, b6p1-b6p6) with every ROM chip
// loaded and different from the others.
struct Board13 {
    Board13()
        : tags(device::mem_map_tags(12))
    {
        for (int slot = device::first_tagged_slot(tags, 0); slot >= 0;
             slot = device::first_tagged_slot(tags, slot + 1)) {
            const int chip = device::tag_chip(tags[slot]);
            auto bytes = store->chip(chip);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(i * 7 + slot * 13 + (i >> 9));
            store->rom_loaded[chip] = 1;
        }
    }
    int chip_at(int bank, int page) const { return device::tag_chip(tags[bank * 8 + page]); }
    void copy(int bank, int page, int from_bank, int from_page)
    {
        const auto from = store->chip(chip_at(from_bank, from_page));
        std::copy(from.begin(), from.end(), store->chip(chip_at(bank, page)).begin());
    }
    void fill(int bank, int page, std::uint8_t value)
    {
        std::ranges::fill(store->chip(chip_at(bank, page)), value);
    }

    std::unique_ptr<DeviceStore> store = std::make_unique<DeviceStore>();
    device::MemMapTags tags;
};

const QString cause
    = QStringLiteral(": возможно, выбрана не та конфигурация памяти или плата не переключает страницы");

} // namespace

class tst_doubtful_chips : public QObject {
    Q_OBJECT
private slots:
    void findings_data();
    void findings();
    void each_chip_has_its_own_finding();
    void unread_chips_are_not_looked_at();
};

void tst_doubtful_chips::findings_data()
{
    QTest::addColumn<int>("case_");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");
    QTest::newRow("all different") << 0 << QString() << 0;
    // The chip copied is named with its copies.
    QTest::newRow("a bank that does not switch pages")
        << 1 << QStringLiteral("Микросхемы b5p1–b5p6 совпадают с b5p0 байт в байт") + cause << 7;
    QTest::newRow("one copy") << 2 << QStringLiteral("Микросхема b6p2 совпадает с b6p1 байт в байт") + cause
                              << 2;
    QTest::newRow("two apart") << 3
                               << QStringLiteral("Микросхемы b5p2, b5p4 совпадают с b5p0 байт в байт") + cause
                               << 3;
    QTest::newRow("erased and zero")
        << 4
        << QStringLiteral(
               "Микросхема b2p0 целиком из байтов 377 (стёрта); Микросхемы b3p0, b4p0 целиком из нулей")
            + cause
        << 3;
}

void tst_doubtful_chips::findings()
{
    QFETCH(int, case_);
    QFETCH(QString, message);
    QFETCH(int, count);
    Board13 board;
    switch (case_) {
    case 1:
        for (int page = 1; page <= 6; ++page)
            board.copy(5, page, 5, 0);
        break;
    case 2:
        board.copy(6, 2, 6, 1);
        break;
    case 3:
        board.copy(5, 2, 5, 0);
        board.copy(5, 4, 5, 0);
        break;
    case 4:
        board.fill(2, 0, 0xFF);
        board.fill(3, 0, 0x00);
        board.fill(4, 0, 0x00);
        break;
    }
    const device::DoubtfulChips found = device::doubtful_chips(*board.store, board.tags);
    QCOMPARE(found.message, message);
    QCOMPARE(int(found.chips.size()), count);
    // Each names its own group: the whole message when there is one group.
    for (const device::DoubtfulChip &chip : found.chips) {
        QVERIFY(message.contains(chip.finding.left(chip.finding.size() - cause.size())));
        QVERIFY(chip.finding.endsWith(cause));
    }
}

// Two findings: each chip's tooltip names its own.
void tst_doubtful_chips::each_chip_has_its_own_finding()
{
    Board13 board;
    board.copy(5, 3, 5, 2);
    board.fill(6, 4, 0x00);
    const device::DoubtfulChips found = device::doubtful_chips(*board.store, board.tags);
    QCOMPARE(found.message,
        QStringLiteral("Микросхема b6p4 целиком из нулей; Микросхема b5p3 совпадает с b5p2 байт в байт")
            + cause);
    QCOMPARE(found.finding(board.chip_at(5, 2)),
        QStringLiteral("Микросхема b5p3 совпадает с b5p2 байт в байт") + cause);
    QCOMPARE(found.finding(board.chip_at(5, 3)), found.finding(board.chip_at(5, 2)));
    QCOMPARE(found.finding(board.chip_at(6, 4)), QStringLiteral("Микросхема b6p4 целиком из нулей") + cause);
    QCOMPARE(found.finding(board.chip_at(5, 4)), QString());
}

// A chip not read holds 0xFF in the store: it says nothing of the board.
void tst_doubtful_chips::unread_chips_are_not_looked_at()
{
    Board13 board;
    board.fill(5, 1, 0xFF);
    board.store->rom_loaded[board.chip_at(5, 1)] = 0;
    board.copy(5, 2, 5, 0);
    board.store->rom_loaded[board.chip_at(5, 2)] = 0;
    QVERIFY(device::doubtful_chips(*board.store, board.tags).message.isEmpty());
}

QTEST_GUILESS_MAIN(tst_doubtful_chips)
#include "tst_doubtful_chips.moc"
