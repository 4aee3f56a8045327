// The question before a save: which parts of configuration "1" (six ROM chips) and of the
// setpoint block the board never proved, and how they are named.
#include "device/read_gaps.h"

#include <QTest>

#include <memory>

using device::Check;
using device::SetpointHalf;

namespace {

// One letter for each of the six chips in map order, a bar, one for each setpoint half:
// n not read, r read plain, v verified, f failed, c cut short.
std::unique_ptr<device::DeviceStore> store_of(const QString &parts)
{
    // The letters are turned into the marks a real read would leave, so `parts` must hold nine
    // characters: six chips, the bar, two halves.
    auto store = std::make_unique<device::DeviceStore>();
    const device::MemMapTags tags = device::mem_map_tags(0);
    // "n" leaves the record untouched. "c" begins a read and does not end it, which is what makes
    // it cut short. The other three end the read and count as loaded, a failed one too, and differ
    // only in the check's result.
    const auto apply = [](QChar how, std::uint8_t &loaded, Check &check, device::ReadRecord &record) {
        if (how == u'n')
            return;
        record.begin(1);
        if (how == u'c')
            return;
        record.end(device::ReadTime(1));
        loaded = 1;
        check = how == u'v' ? Check::verified : how == u'f' ? Check::failed : Check::unchecked;
    };
    int place = 0;
    // Walks the tagged slots in map order until none is left and the slot comes back negative.
    // `place` counts the letters, while the store is indexed by the chip number taken from the
    // tag.
    for (int slot = device::first_tagged_slot(tags, 0); slot >= 0;
         slot = device::first_tagged_slot(tags, slot + 1)) {
        const int chip = device::tag_chip(tags[slot]);
        apply(parts[place++], store->rom_loaded[chip], store->rom_check[chip], store->chip_reads[chip]);
    }
    // Index 6 is the bar, so the halves are at 7 and 8: in "vnvcfr|vn" the low half is verified
    // and the high one not read.
    for (std::size_t h = 0; h < 2; ++h)
        apply(parts[7 + static_cast<int>(h)], store->setpoint_loaded[h], store->setpoint_check[h],
            store->setpoint_reads[h]);
    return store;
}

// Chip of place `place` (1-6) of configuration "1".
int chip_at(int place)
{
    // Place 1 is the first tagged slot, and each further place is one step on. A place past the
    // last chip would leave `slot` negative, so callers keep to 1-6.
    const device::MemMapTags tags = device::mem_map_tags(0);
    int slot = device::first_tagged_slot(tags, 0);
    for (int p = 1; p < place; ++p)
        slot = device::first_tagged_slot(tags, slot + 1);
    return device::tag_chip(tags[slot]);
}

} // namespace

class tst_read_gaps : public QObject {
    Q_OBJECT
private slots:
    void full_image_data();
    void full_image();
    void bank_file_data();
    void bank_file();
};

void tst_read_gaps::full_image_data()
{
    QTest::addColumn<QString>("parts");
    QTest::addColumn<QString>("question");
    QTest::newRow("nothing read") << "nnnnnn|nn"
                                  << QStringLiteral("Не считаны: микросхемы 1–6, блок уставок.");
    // Five chips in a row are given as a range, 2–6; the row with chips 4 and 5 below shows that
    // two neighbours are listed one by one.
    QTest::newRow("one chip of six") << "vnnnnn|nn"
                                     << QStringLiteral("Не считаны: микросхемы 2–6, блок уставок.");
    // An empty string means there is nothing to ask before saving.
    QTest::newRow("everything verified") << "vvvvvv|vv" << QString();
    // The verb and its ending follow what is listed: singular and masculine for the block alone,
    // feminine for one chip, plural for several things.
    QTest::newRow("the setpoints alone not read")
        << "vvvvvv|nn" << QStringLiteral("Не считан: блок уставок.");
    QTest::newRow("two apart, two in a row")
        << "vnvnnv|vv" << QStringLiteral("Не считаны: микросхемы 2, 4, 5.");
    QTest::newRow("all read plain") << "rrrrrr|rr"
                                    << QStringLiteral("Считаны без проверки: микросхемы 1–6, блок уставок.");
    // One line for each kind of gap, in a fixed order: not read, cut short, failed, read plain.
    // Only the high half is missing, so it is named by its addresses; when both halves share a
    // state they become simply the setpoint block.
    QTest::newRow("one of each") << "vnvcfr|vn"
                                 << QStringLiteral("Не считаны: микросхема 2, блок уставок 173020-173036.\n"
                                                   "Не дочитана: микросхема 4.\n"
                                                   "Не прошла проверку: микросхема 5.\n"
                                                   "Считана без проверки: микросхема 6.");
    // The order goes by the kind of gap and not by address: the high half, cut short, comes before
    // the low half, which failed.
    QTest::newRow("a half failed, a half cut short")
        << "vvvvvv|fc"
        << QStringLiteral("Не дочитан: блок уставок 173020-173036.\n"
                          "Не прошёл проверку: блок уставок 173000-173016.");
    QTest::newRow("failed chips and block")
        << "ffvvvv|ff" << QStringLiteral("Не прошли проверку: микросхемы 1, 2, блок уставок.");
}

void tst_read_gaps::full_image()
{
    QFETCH(QString, parts);
    QFETCH(QString, question);
    QCOMPARE(device::image_gaps(*store_of(parts), device::mem_map_tags(0)), question);
}

void tst_read_gaps::bank_file_data()
{
    QTest::addColumn<QString>("parts");
    QTest::addColumn<int>("place");
    // `place` is the chip's position in the letters and also the number the question uses;
    // `chip_at` turns it into the chip number that `chip_gaps` takes.
    QTest::addColumn<QString>("question");
    // The setpoint block and the other chips are no part of a bank file.
    QTest::newRow("verified") << "nvnnnn|nn" << 2 << QString();
    QTest::newRow("read plain") << "vrvvvv|vv" << 2 << QStringLiteral("Считана без проверки: микросхема 2.");
    QTest::newRow("not read") << "vvvvvn|vv" << 6 << QStringLiteral("Не считана: микросхема 6.");
    QTest::newRow("cut short") << "vvcvvv|vv" << 3 << QStringLiteral("Не дочитана: микросхема 3.");
}

void tst_read_gaps::bank_file()
{
    QFETCH(QString, parts);
    QFETCH(int, place);
    QFETCH(QString, question);
    QCOMPARE(device::chip_gaps(*store_of(parts), device::mem_map_tags(0), chip_at(place)), question);
}

QTEST_GUILESS_MAIN(tst_read_gaps)
#include "tst_read_gaps.moc"
