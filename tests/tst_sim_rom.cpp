// Where the simulated board's ROM comes from: the synthetic firmware, a folder
// of chip files, a full image file saved by the tool.
#include "sim/rom_source.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const char *text)
{
    Bytes out;
    for (const QByteArray &h : QByteArray(text).split(' ')) {
        out.push_back(static_cast<std::uint8_t>(h.toUInt(nullptr, 16)));
    }
    return out;
}

void write_file(const QString &path, const Bytes &bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::uint16_t crc16_umts(const Bytes &data)
{
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : data) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((crc >> 15) ^ (byte >> bit)) & 1;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top) {
                crc ^= 0x8005;
            }
        }
    }
    return crc;
}

// One record packed as plain literal groups only: a reader must take any
// valid packing, not just the tool's.
void put_record(
    Bytes &file, std::uint8_t type, std::uint32_t address, std::uint16_t length, const std::uint8_t *data)
{
    Bytes body = {type, static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length)};
    if (type == 3) {
        body.insert(body.end(), data, data + length);
    }
    body.push_back(0);
    Bytes packed;
    for (std::size_t i = 0; i < body.size(); i += 127) {
        const std::size_t n = std::min<std::size_t>(127, body.size() - i);
        packed.push_back(static_cast<std::uint8_t>(n));
        packed.insert(packed.end(), body.begin() + static_cast<std::ptrdiff_t>(i),
            body.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    const std::uint16_t crc = crc16_umts(packed);
    const std::size_t length_field = packed.size() + 2;
    file.push_back(static_cast<std::uint8_t>(length_field >> 8));
    file.push_back(static_cast<std::uint8_t>(length_field));
    file.insert(file.end(), packed.begin(), packed.end());
    file.push_back(static_cast<std::uint8_t>(crc >> 8));
    file.push_back(static_cast<std::uint8_t>(crc));
}

void put_block(Bytes &file, std::uint32_t address, const Bytes &data)
{
    for (std::size_t offset = 0; offset < data.size(); offset += 512, address += 512) {
        const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(512, data.size() - offset));
        put_record(file, 2, address, 512, nullptr);
        put_record(file, 3, 0, n, data.data() + offset);
        put_record(file, 4, address, n, nullptr);
    }
}

} // namespace

class TestSimRom : public QObject {
    Q_OBJECT

private slots:
    void synthetic_firmware()
    {
        const Bytes rom = sim::synthetic_rom();
        QCOMPARE(rom.size(), std::size_t(16 * 8192));
        QVERIFY(rom == sim::synthetic_rom());
        const std::string text(rom.begin(), rom.end());
        QVERIFY(text.find("KONEC PROGRAMMY") != std::string::npos);
        for (int chip = 0; chip < 16; ++chip) {
            const std::string c = text.substr(static_cast<std::size_t>(chip) * 8192, 8192);
            QVERIFY2(c.find(std::string(32, '\xFF')) != std::string::npos, qPrintable(QString::number(chip)));
            QVERIFY2(c.find(std::string(16, '\0')) != std::string::npos, qPrintable(QString::number(chip)));
            if (chip > 0) {
                QVERIFY(c != text.substr(static_cast<std::size_t>(chip - 1) * 8192, 8192));
            }
        }
    }

    void rom_folder()
    {
        QTemporaryDir dir;
        Bytes chip3(8192);
        for (std::size_t i = 0; i < chip3.size(); ++i) {
            chip3[i] = static_cast<std::uint8_t>(i * 13);
        }
        write_file(dir.filePath("chip03.bin"), chip3);
        std::string error;
        const Bytes rom = sim::load_rom_folder(dir.path().toStdString(), error);
        QVERIFY2(error.empty(), error.c_str());
        QVERIFY(std::equal(chip3.begin(), chip3.end(), rom.begin() + 3 * 8192));
        QVERIFY(std::all_of(rom.begin(), rom.begin() + 3 * 8192, [](std::uint8_t b) { return b == 0xFF; }));
        QVERIFY(std::all_of(rom.begin() + 4 * 8192, rom.end(), [](std::uint8_t b) { return b == 0xFF; }));

        write_file(dir.filePath("chip15.bin"), Bytes(100, 1));
        QVERIFY(sim::load_rom_folder(dir.path().toStdString(), error).empty());
        QVERIFY(error.find("chip15.bin") != std::string::npos);
    }

    // The header record of a store with nothing read, as the tool writes it,
    // between a block start and the end record.
    void image_from_the_tools_own_bytes()
    {
        QTemporaryDir dir;
        Bytes file = hex("00 0A 05 02 03 F8 00 02 82 00 7F 5F");
        const Bytes header
            = hex("00 18 01 03 83 00 01 02 A1 00 01 0A FF 00 FF 00 FF 00 E0 00 01 0A 82 00 DD F5");
        file.insert(file.end(), header.begin(), header.end());
        const Bytes end = hex("00 06 01 07 86 00 80 65");
        file.insert(file.end(), end.begin(), end.end());
        write_file(dir.filePath("empty.bin"), file);
        std::string error;
        const auto image = sim::load_image_file(dir.filePath("empty.bin").toStdString(), error);
        QVERIFY2(image, error.c_str());
        QCOMPARE(image->config_index, 0);
        QVERIFY(std::all_of(image->rom.begin(), image->rom.end(), [](std::uint8_t b) { return b == 0xFF; }));
    }

    void image_round_trip()
    {
        Bytes header(512, 0);
        header[0] = 12; // configuration "13"
        Bytes setpoints(32);
        for (std::size_t i = 0; i < setpoints.size(); ++i) {
            setpoints[i] = static_cast<std::uint8_t>(0x40 + i);
        }
        Bytes rom(16 * 8192);
        for (std::size_t i = 0; i < rom.size(); ++i) {
            rom[i] = static_cast<std::uint8_t>((i >> 3) ^ (i * 5));
        }
        Bytes file;
        put_record(file, 15, 0x10100, 0, nullptr);
        put_block(file, 0x3F800, header);
        put_block(file, 0x3FA00, setpoints);
        put_block(file, 0x40000, rom);
        put_record(file, 7, 0, 0, nullptr);

        QTemporaryDir dir;
        write_file(dir.filePath("image.bin"), file);
        std::string error;
        const auto image = sim::load_image_file(dir.filePath("image.bin").toStdString(), error);
        QVERIFY2(image, error.c_str());
        QCOMPARE(image->config_index, 12);
        QCOMPARE(image->setpoints[0], std::uint16_t(0x4140));
        QCOMPARE(image->setpoints[15], std::uint16_t(0x5F5E));
        QVERIFY(image->rom == rom);

        file[file.size() / 2] ^= 0x10; // a damaged record is refused
        write_file(dir.filePath("bad.bin"), file);
        QVERIFY(!sim::load_image_file(dir.filePath("bad.bin").toStdString(), error));
        QVERIFY(!error.empty());
        QVERIFY(!sim::load_image_file(dir.filePath("missing.bin").toStdString(), error));
    }
};

QTEST_GUILESS_MAIN(TestSimRom)
#include "tst_sim_rom.moc"
