#include "device/device_store.h"

#include <QTest>

#include <vector>

class tst_device_store : public QObject {
    Q_OBJECT
private slots:
    void bank_checksum_data();
    void bank_checksum();
    void oct_str_data();
    void oct_str();
    void reset_keeps_header_and_setpoints();
};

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
    store.image_header[0] = 12;
    store.setpoint_block[0] = 0x00;
    store.setpoint_block[1] = 0xF6;
    store.chip(3)[5] = 0;
    store.rom_checksum[3] = 42;
    store.rom_loaded[3] = 1;

    store.reset_rom_state();

    QCOMPARE(store.chip(3)[5], std::uint8_t{0xFF});
    QCOMPARE(store.rom_checksum[3], std::uint16_t{0xFFFF});
    QCOMPARE(store.rom_loaded[3], std::uint8_t{0});
    QCOMPARE(store.image_header[0], std::uint16_t{12});
    QCOMPARE(store.setpoint_word(0), std::uint16_t{0xF600});
}

QTEST_GUILESS_MAIN(tst_device_store)
#include "tst_device_store.moc"
