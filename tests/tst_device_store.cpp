#include "device/device_store.h"

#include <QTest>

#include <algorithm>

class tst_device_store : public QObject {
    Q_OBJECT
private slots:
    void bank_checksum_data();
    void bank_checksum();
    void oct_str_data();
    void oct_str();
    void reset_keeps_header_and_setpoints();
    void new_store_is_blank();
    void chips_sit_at_their_own_offsets();
    void chips_read_since_the_last_save_data();
    void chips_read_since_the_last_save();
    void setpoints_read_since_the_last_save_data();
    void setpoints_read_since_the_last_save();
    void what_a_read_left_data();
    void what_a_read_left();
    void a_read_takes_its_time();
};

namespace {

// What can happen to a store between two questions of the window.
enum class Step {
    read_chip_2,
    read_chip_2_again_other_bytes,
    read_chip_5,
    start_reading_chip_2,
    read_low_half,
    read_low_half_again_other_words,
    start_reading_low_half,
    read_high_half,
    save,
    reset
};

// What the engine does to a chip's read, step by step.
enum class ReadStep { begin, begin_again, end, loaded, verified, failed, reset };

void read_half(device::DeviceStore &store, device::SetpointHalf half, std::uint8_t word_low_byte)
{
    store.begin_setpoint_read(half, 1);
    store.setpoint_block[half == device::SetpointHalf::low ? 0 : 16] = word_low_byte;
    store.setpoint_reads[static_cast<std::size_t>(half)].end(device::ReadTime(1));
    store.setpoint_loaded[static_cast<std::size_t>(half)] = 1;
}

void apply(device::DeviceStore &store, Step step)
{
    switch (step) {
    case Step::read_chip_2:
        store.chip(2)[100] = 0x12;
        store.rom_loaded[2] = 1;
        return;
    case Step::read_chip_2_again_other_bytes:
        store.chip(2)[100] = 0x34;
        store.rom_loaded[2] = 1;
        return;
    case Step::read_chip_5:
        store.chip(5)[0] = 0;
        store.rom_loaded[5] = 1;
        return;
    case Step::start_reading_chip_2:
        // The first bytes of a new read are in; the read that completes writes them all.
        store.rom_loaded[2] = 0;
        store.chip(2)[100] = 0x77;
        return;
    case Step::read_low_half:
        read_half(store, device::SetpointHalf::low, 0x12);
        return;
    case Step::read_low_half_again_other_words:
        read_half(store, device::SetpointHalf::low, 0x34);
        return;
    case Step::start_reading_low_half:
        store.begin_setpoint_read(device::SetpointHalf::low, 1);
        return;
    case Step::read_high_half:
        read_half(store, device::SetpointHalf::high, 0x56);
        return;
    case Step::save:
        store.mark_saved();
        return;
    case Step::reset:
        store.reset_rom_state();
        return;
    }
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(QList<ReadStep>)

void tst_device_store::bank_checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sum");
    QTest::newRow("worked example") << QByteArray::fromHex("3412CDAB0060") << 0x1E02;
    QTest::newRow("fold to 2") << QByteArray::fromHex("FFFF0200") << 0x0002;
    QTest::newRow("erased chip") << QByteArray(8192, '\xFF') << 0xFFFF;
    QTest::newRow("zero chip") << QByteArray(8192, '\0') << 0;
}

void tst_device_store::bank_checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, sum);
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    QCOMPARE(device::bank_checksum({data, static_cast<std::size_t>(bytes.size())}), sum);
}

void tst_device_store::oct_str_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0x0000 << "0";
    QTest::newRow("7") << 0x0007 << "7";
    QTest::newRow("8") << 0x0008 << "10";
    QTest::newRow("F600") << 0xF600 << "173000";
    QTest::newRow("8000") << 0x8000 << "100000";
    QTest::newRow("FFFF") << 0xFFFF << "177777";
    QTest::newRow("1E02") << 0x1E02 << "17002";
}

void tst_device_store::oct_str()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(device::oct_str(static_cast<std::uint16_t>(value)), text);
}

void tst_device_store::reset_keeps_header_and_setpoints()
{
    device::DeviceStore store;
    for (auto b : store.rom_image)
        QCOMPARE(b, std::uint8_t{0xFF});
    for (auto w : store.image_header)
        QCOMPARE(w, std::uint16_t{0});
    store.set_configuration(12);
    store.setpoint_block[0] = 0x00;
    store.setpoint_block[1] = 0xF6;
    store.chip(3)[5] = 0;
    store.rom_checksum[3] = 42;
    store.rom_loaded[3] = 1;

    store.reset_rom_state();

    QCOMPARE(store.chip(3)[5], std::uint8_t{0xFF});
    QCOMPARE(store.rom_checksum[3], std::uint16_t{0xFFFF});
    QCOMPARE(store.rom_loaded[3], std::uint8_t{0});
    QCOMPARE(store.configuration(), 12);
    QCOMPARE(store.setpoint_word(0), std::uint16_t{0xF600});
}

// A new store, as the window starts with it: nothing read, header and setpoints zero.
void tst_device_store::new_store_is_blank()
{
    const device::DeviceStore store;
    for (int c = 0; c < device::chip_count; ++c) {
        QCOMPARE(store.rom_checksum[c], std::uint16_t{0xFFFF});
        QCOMPARE(store.rom_loaded[c], std::uint8_t{0});
    }
    QVERIFY(std::all_of(store.rom_image.begin(), store.rom_image.end(), [](auto b) { return b == 0xFF; }));
    QVERIFY(std::all_of(store.image_header.begin(), store.image_header.end(), [](auto w) { return w == 0; }));
    QCOMPARE(store.configuration(), 0);
    for (int k = 0; k < device::setpoint_words; ++k)
        QCOMPARE(store.setpoint_word(k), std::uint16_t{0});
}

// Chip c is bytes c*8192 .. c*8192+8191 of the 128 KB block, whatever configuration is chosen.
void tst_device_store::chips_sit_at_their_own_offsets()
{
    device::DeviceStore store;
    store.chip(0)[0] = 1;
    store.chip(1)[0] = 2;
    store.chip(15)[8191] = 3;
    QCOMPARE(store.rom_image[0], std::uint8_t{1});
    QCOMPARE(store.rom_image[8192], std::uint8_t{2});
    QCOMPARE(store.rom_image[131071], std::uint8_t{3});
    // 0xFF02, then 4095 words 0xFFFF: with the end-around carry each of them leaves the sum as it is.
    QCOMPARE(device::bank_checksum(store.chip(1)), std::uint16_t{0xFF02});
}

void tst_device_store::chips_read_since_the_last_save_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("any_loaded");
    QTest::newRow("nothing read") << QList<Step>{} << false << false;
    QTest::newRow("saved with nothing read") << QList<Step>{Step::save} << false << false;
    QTest::newRow("a chip read") << QList<Step>{Step::read_chip_2} << true << true;
    QTest::newRow("read, then saved") << QList<Step>{Step::read_chip_2, Step::save} << false << true;
    QTest::newRow("saved, then another chip read")
        << QList<Step>{Step::read_chip_2, Step::save, Step::read_chip_5} << true << true;
    QTest::newRow("read again with the same bytes: nothing to lose")
        << QList<Step>{Step::read_chip_2, Step::save, Step::start_reading_chip_2, Step::read_chip_2} << false
        << true;
    QTest::newRow("read again with other bytes")
        << QList<Step>{Step::read_chip_2, Step::save, Step::read_chip_2_again_other_bytes} << true << true;
    QTest::newRow("a read cut short: not loaded, nothing to lose")
        << QList<Step>{Step::read_chip_2, Step::save, Step::start_reading_chip_2} << false << false;
    QTest::newRow("another configuration forgets every chip")
        << QList<Step>{Step::read_chip_2, Step::reset} << false << false;
    QTest::newRow("and what was saved of the old one")
        << QList<Step>{Step::read_chip_2, Step::save, Step::reset, Step::read_chip_2} << true << true;
}

void tst_device_store::chips_read_since_the_last_save()
{
    QFETCH(QList<Step>, steps);
    QFETCH(bool, unsaved);
    QFETCH(bool, any_loaded);
    device::DeviceStore store;
    for (const Step step : steps)
        apply(store, step);
    QCOMPARE(store.holds_unsaved_chips(), unsaved);
    QCOMPARE(store.any_chip_loaded(), any_loaded);
}

void tst_device_store::setpoints_read_since_the_last_save_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("nothing read") << QList<Step>{} << false;
    QTest::newRow("a half read") << QList<Step>{Step::read_low_half} << true;
    QTest::newRow("read, then saved") << QList<Step>{Step::read_low_half, Step::save} << false;
    QTest::newRow("saved, then the other half read")
        << QList<Step>{Step::read_low_half, Step::save, Step::read_high_half} << true;
    QTest::newRow("read again with the same words")
        << QList<Step>{Step::read_low_half, Step::save, Step::read_low_half} << false;
    QTest::newRow("read again with other words")
        << QList<Step>{Step::read_low_half, Step::save, Step::read_low_half_again_other_words} << true;
    QTest::newRow("a read cut short") << QList<Step>{Step::start_reading_low_half} << false;
    // The block is the board's whatever memory configuration is chosen.
    QTest::newRow("another configuration keeps the block")
        << QList<Step>{Step::read_low_half, Step::reset} << true;
    QTest::newRow("chips read do not count") << QList<Step>{Step::read_chip_2} << false;
}

void tst_device_store::setpoints_read_since_the_last_save()
{
    QFETCH(QList<Step>, steps);
    QFETCH(bool, unsaved);
    device::DeviceStore store;
    for (const Step step : steps)
        apply(store, step);
    QCOMPARE(store.holds_unsaved_setpoints(), unsaved);
}

void tst_device_store::what_a_read_left_data()
{
    using device::ReadState;
    QTest::addColumn<QList<ReadStep>>("steps");
    QTest::addColumn<ReadState>("state");
    QTest::newRow("never read") << QList<ReadStep>{} << ReadState::not_read;
    QTest::newRow("begun, under way or ended early")
        << QList<ReadStep>{ReadStep::begin} << ReadState::cut_short;
    QTest::newRow("read plain") << QList<ReadStep>{ReadStep::begin, ReadStep::end, ReadStep::loaded}
                                << ReadState::read;
    QTest::newRow("verified") << QList<ReadStep>{ReadStep::begin, ReadStep::end, ReadStep::loaded,
        ReadStep::verified} << ReadState::verified;
    QTest::newRow("failed") << QList<ReadStep>{ReadStep::begin, ReadStep::end, ReadStep::loaded,
        ReadStep::failed} << ReadState::failed;
    QTest::newRow("failed, given up without a whole capture")
        << QList<ReadStep>{ReadStep::begin, ReadStep::end, ReadStep::failed} << ReadState::failed;
    QTest::newRow("verified, then read again and cut short") << QList<ReadStep>{ReadStep::begin,
        ReadStep::end, ReadStep::loaded, ReadStep::verified, ReadStep::begin}
                                                             << ReadState::cut_short;
    QTest::newRow("a second attempt under way")
        << QList<ReadStep>{ReadStep::begin, ReadStep::begin_again} << ReadState::cut_short;
    QTest::newRow("another configuration") << QList<ReadStep>{ReadStep::begin, ReadStep::end,
        ReadStep::loaded, ReadStep::reset} << ReadState::not_read;
}

void tst_device_store::what_a_read_left()
{
    QFETCH(QList<ReadStep>, steps);
    QFETCH(device::ReadState, state);
    device::DeviceStore store;
    for (const ReadStep step : steps) {
        switch (step) {
        case ReadStep::begin:
            store.begin_chip_read(4, 1);
            break;
        case ReadStep::begin_again:
            store.begin_chip_read(4, 2);
            break;
        case ReadStep::end:
            store.chip_reads[4].end(device::ReadTime(1));
            break;
        case ReadStep::loaded:
            store.rom_loaded[4] = 1;
            break;
        case ReadStep::verified:
            store.rom_check[4] = device::Check::verified;
            break;
        case ReadStep::failed:
            store.rom_check[4] = device::Check::failed;
            break;
        case ReadStep::reset:
            store.reset_rom_state();
            break;
        }
    }
    QCOMPARE(store.chip_state(4), state);
    // The other chips and the setpoint block are untouched.
    QCOMPARE(store.chip_state(3), device::ReadState::not_read);
    QCOMPARE(store.setpoint_state(device::SetpointHalf::low), device::ReadState::not_read);
}

// From the first tick after the first attempt began to the end, re-reads included; the ticks
// after that change nothing.
void tst_device_store::a_read_takes_its_time()
{
    using std::chrono::milliseconds;
    device::DeviceStore store;
    store.begin_setpoint_read(device::SetpointHalf::high, 1);
    QVERIFY(!store.setpoint_reads[1].seconds());
    store.stamp_reads(device::ReadTime(milliseconds(1000)));
    store.stamp_reads(device::ReadTime(milliseconds(1050)));
    store.begin_setpoint_read(device::SetpointHalf::high, 2);
    store.stamp_reads(device::ReadTime(milliseconds(2000)));
    QVERIFY(!store.setpoint_reads[1].seconds());
    store.setpoint_reads[1].end(device::ReadTime(milliseconds(3500)));
    store.stamp_reads(device::ReadTime(milliseconds(4000)));
    QCOMPARE(store.setpoint_reads[1].attempts, 2);
    QCOMPARE(store.setpoint_reads[1].seconds(), std::optional<double>(2.5));
    // A new read forgets the last.
    store.begin_setpoint_read(device::SetpointHalf::high, 1);
    QCOMPARE(store.setpoint_reads[1].attempts, 1);
    QVERIFY(!store.setpoint_reads[1].began_at);
}

QTEST_GUILESS_MAIN(tst_device_store)
#include "tst_device_store.moc"
