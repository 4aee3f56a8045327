#include "tst_image_fixtures.h"

#include "image/file_save.h"
#include "image/image_file.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using fixtures::bytes_of;

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError())};
}

Run tool(const QStringList &args)
{
    return run(QStringLiteral(VELESTRA_BUILD_DIR "/velestra-image"), args);
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(image::write_file(path, fixtures::span_of(bytes)).ok());
}

} // namespace

class tst_image_tool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void info_prints_the_contents();
    void extract_gives_the_bank_files();
    void export_is_read_by_srecord_data();
    void export_is_read_by_srecord();
    void damaged_input_data();
    void damaged_input();
    void wrong_usage_data();
    void wrong_usage();

private:
    QTemporaryDir dir_;
    std::unique_ptr<device::DeviceStore> store_;
    QString image_;
};

void tst_image_tool::initTestCase()
{
    store_ = fixtures::varied_store(1201);
    store_->image_header[0] = 5;
    store_->chip(0)[0] = 0; // chip 0 read and found erased but for one byte...
    std::fill(store_->chip(4).begin(), store_->chip(4).end(), std::uint8_t{0xFF}); // ...chip 4 all erased
    store_->setpoint_block[0] = 0x00;
    store_->setpoint_block[1] = 0xF6; // word 0 = 173000 in octal
    image_ = dir_.filePath(QStringLiteral("image.bin"));
    QVERIFY(image::save_full_image(image_, *store_).ok());
}

void tst_image_tool::info_prints_the_contents()
{
    const Run r = tool({QStringLiteral("info"), image_});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("1551 records")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("configuration: 6 (index 5)")));
    QVERIFY(r.out.contains(QStringLiteral("word 16: 12\n")));
    QVERIFY(r.out.contains(QStringLiteral("word 255: 17\n")));
    QVERIFY(r.out.contains(QStringLiteral("173000: 173000 ")));
    for (int c = 0; c < device::chip_count; ++c) {
        const QString line = QStringLiteral("  %1  %2")
                                 .arg(c, 2)
                                 .arg(device::oct_str(device::bank_checksum(store_->chip(c))), 6);
        QVERIFY2(r.out.contains(line + (c == 4 ? QStringLiteral("  all 0xFF\n") : QStringLiteral("\n"))),
            qPrintable(line));
    }
}

void tst_image_tool::extract_gives_the_bank_files()
{
    const QString into = dir_.filePath(QStringLiteral("chips"));
    const Run r = tool({QStringLiteral("extract"), image_, into});
    QCOMPARE(r.code, 0);
    for (int c = 0; c < device::chip_count; ++c) {
        const QString bank = dir_.filePath(QStringLiteral("bank%1.bin").arg(c));
        QVERIFY(image::save_bank_file(bank, *store_, c).ok());
        QCOMPARE(read_all(QDir(into).filePath(QStringLiteral("chip%1.bin").arg(c, 2, 10, QLatin1Char('0')))),
            read_all(bank));
    }
    QCOMPARE(
        read_all(QDir(into).filePath(QStringLiteral("setpoints.bin"))), bytes_of(store_->setpoint_block));
}

void tst_image_tool::export_is_read_by_srecord_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("format");
    QTest::newRow("S-records") << "--srec"
                               << "-motorola";
    QTest::newRow("Intel HEX") << "--ihex"
                               << "-intel";
}

// srec_cat and srec_cmp check every line's checksum and the record counts as they read.
void tst_image_tool::export_is_read_by_srecord()
{
    QFETCH(QString, option);
    QFETCH(QString, format);
    const QString srec_cat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    const QString srec_cmp = QStandardPaths::findExecutable(QStringLiteral("srec_cmp"));
    if (srec_cat.isEmpty() || srec_cmp.isEmpty())
        QSKIP("srecord is not installed (scripts/deps.sh installs it)");

    const QString exported = dir_.filePath(QStringLiteral("rom") + option);
    const Run r = tool({QStringLiteral("export"), image_, option, exported});
    QCOMPARE(r.code, 0);

    const QString back = dir_.filePath(QStringLiteral("back") + option + QStringLiteral(".bin"));
    const Run cat = run(srec_cat, {exported, format, QStringLiteral("-o"), back, QStringLiteral("-binary")});
    QVERIFY2(cat.code == 0, qPrintable(cat.err));
    QCOMPARE(read_all(back), bytes_of(store_->rom_image));

    const QString rom = dir_.filePath(QStringLiteral("rom.bin"));
    write_bytes(rom, bytes_of(store_->rom_image));
    const Run cmp = run(srec_cmp, {exported, format, rom, QStringLiteral("-binary")});
    QVERIFY2(cmp.code == 0, qPrintable(cmp.out + cmp.err));
}

void tst_image_tool::damaged_input_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    device::DeviceStore fresh;
    const QByteArray good = bytes_of(image::full_image(fresh));
    QByteArray bad_crc = good;
    bad_crc[24275 - 1] = static_cast<char>(bad_crc[24275 - 1] ^ 1);
    QByteArray literal_past = good;
    literal_past[3] = '\x7F'; // the first group of record 1 now claims 127 bytes (and the CRC is off too)

    QTest::newRow("empty") << QByteArray() << "record 1 at offset 0 (0x0): file ends";
    QTest::newRow("truncated") << good.left(24000) << "truncated record";
    QTest::newRow("bad CRC") << bad_crc << "record 1551 at offset 24267 (0x5ECB): bad CRC";
    QTest::newRow("bytes after the end") << good + "xyz"
                                         << "record 1552 at offset 24275";
    QTest::newRow("noise") << QByteArray(5000, '\x5A') << "record 1 at offset 0 (0x0): truncated record";
}

void tst_image_tool::damaged_input()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    const QString path = dir_.filePath(QStringLiteral("damaged.bin"));
    write_bytes(path, bytes);
    for (const QStringList &args : {QStringList{QStringLiteral("info"), path},
             QStringList{QStringLiteral("extract"), path, dir_.filePath(QStringLiteral("never"))},
             QStringList{QStringLiteral("export"), path, QStringLiteral("--srec"),
                 dir_.filePath(QStringLiteral("never.srec"))}}) {
        const Run r = tool(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("never"))));
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("never.srec"))));
}

void tst_image_tool::wrong_usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("nothing") << QStringList() << 2;
    QTest::newRow("unknown command") << QStringList{"verify", "x.bin"} << 2;
    QTest::newRow("export without a format") << QStringList{"export", "x.bin", "out"} << 2;
    QTest::newRow("missing file") << QStringList{"info", "/nonexistent/x.bin"} << 1;
    QTest::newRow("a folder") << QStringList{"info", "/tmp"} << 1;
}

void tst_image_tool::wrong_usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const Run r = tool(args);
    QCOMPARE(r.code, code);
    QVERIFY(!r.err.isEmpty());
}

QTEST_GUILESS_MAIN(tst_image_tool)
#include "tst_image_tool.moc"
