/*
 * Runs the built velestra-image program with different arguments and checks its exit code, what it
 * prints and the files it writes. initTestCase builds one store, keeps it in store_ and saves it
 * as the image that the info, extract and export tests read. Those tests compare the tool's
 * results with store_, so a test that changed the store or the image file would upset the ones
 * after it. Damaged images and bad command lines have data tables of their own, where exit code 1
 * stands for a bad file and 2 for a bad command line.
 */
#include "program_run.h"
#include "tst_image_fixtures.h"

#include "image/file_save.h"
#include "image/image_file.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using fixtures::bytes_of;

namespace {

using Run = ProgramRun;

Run tool(const QStringList &args)
{
    // VELESTRA_BUILD_DIR has to expand to a string literal, because it is joined to the program
    // name at compile time. The program run is the one in the build tree.
    return run_program(QStringLiteral(VELESTRA_BUILD_DIR "/velestra-image"), args);
}

QByteArray read_all(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so compare the
    // result with data known not to be empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    // A failed QVERIFY returns from this helper alone: the failure is recorded, but the calling
    // test goes on with its next statement.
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
    void export_to_standard_output();
    void manners_data();
    void manners();

private:
    QTemporaryDir dir_;
    std::unique_ptr<device::DeviceStore> store_;
    QString image_;
};

void tst_image_tool::initTestCase()
{
    store_ = fixtures::varied_store(1201);
    // The header holds the index counted from 0, and info shows it counted from 1 as well: 5 here
    // gives "configuration: 6 (index 5)".
    store_->image_header[0] = 5;
    store_->chip(0)[0] = 0; // chip 0 read and found erased but for one byte...
    std::fill(store_->chip(4).begin(), store_->chip(4).end(), std::uint8_t{0xFF}); // ...chip 4 all erased
    // The low byte comes first: 0x00 and 0xF6 make 0xF600, which is 173000 in octal. The info test
    // looks for that number after a row label with the same digits.
    store_->setpoint_block[0] = 0x00;
    store_->setpoint_block[1] = 0xF6; // word 0 = 173000 in octal
    image_ = dir_.filePath(QStringLiteral("image.bin"));
    // When a check in initTestCase fails, Qt Test runs none of the tests, so they can count on
    // image_ being there.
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
        // The chip number is padded to two places and the octal checksum to six, as in the tool's
        // own columns.
        const QString line = QStringLiteral("  %1  %2")
                                 .arg(c, 2)
                                 .arg(device::oct_str(device::bank_checksum(store_->chip(c))), 6);
        // The text after the checksum is part of the match. A newline straight after it shows that
        // the chip has no "all 0xFF" note, which belongs to chip 4 alone.
        QVERIFY2(r.out.contains(line + (c == 4 ? QStringLiteral("  all 0xFF\n") : QStringLiteral("\n"))),
            qPrintable(line));
    }
}

void tst_image_tool::extract_gives_the_bank_files()
{
    // The folder is not made here, so the tool has to create it.
    const QString into = dir_.filePath(QStringLiteral("chips"));
    const Run r = tool({QStringLiteral("extract"), image_, into});
    QCOMPARE(r.code, 0);
    for (int c = 0; c < device::chip_count; ++c) {
        const QString bank = dir_.filePath(QStringLiteral("bank%1.bin").arg(c));
        QVERIFY(image::save_bank_file(bank, *store_, c).ok());
        // The tool pads the chip number to two digits and the bank file saved here does not, so
        // chip 3 compares chip03.bin with bank3.bin.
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

    // The option is part of the file name too, giving "rom--srec" and "rom--ihex", so the two rows
    // do not share files.
    const QString exported = dir_.filePath(QStringLiteral("rom") + option);
    const Run r = tool({QStringLiteral("export"), image_, option, exported});
    QCOMPARE(r.code, 0);

    const QString back = dir_.filePath(QStringLiteral("back") + option + QStringLiteral(".bin"));
    const Run cat
        = run_program(srec_cat, {exported, format, QStringLiteral("-o"), back, QStringLiteral("-binary")});
    QVERIFY2(cat.code == 0, qPrintable(cat.err));
    // A binary file carries no addresses: data exported at a wrong address lands at a wrong offset
    // and fails this comparison.
    QCOMPARE(read_all(back), bytes_of(store_->rom_image));

    const QString rom = dir_.filePath(QStringLiteral("rom.bin"));
    write_bytes(rom, bytes_of(store_->rom_image));
    // srec_cmp compares address by address, so it also notices bytes left out of the export that
    // would read back as zeros in the binary file.
    const Run cmp = run_program(srec_cmp, {exported, format, rom, QStringLiteral("-binary")});
    QVERIFY2(cmp.code == 0, qPrintable(cmp.out + cmp.err));
}

void tst_image_tool::damaged_input_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    device::DeviceStore fresh;
    const QByteArray good = bytes_of(image::full_image(fresh));
    QByteArray bad_crc = good;
    // The image is 24275 bytes long and its last record starts at 24267. Flipping one bit of the
    // very last byte keeps the length and all earlier records intact, so the error must name
    // record 1551.
    bad_crc[24275 - 1] = static_cast<char>(bad_crc[24275 - 1] ^ 1);
    QByteArray literal_past = good;
    literal_past[3] = '\x7F'; // the first group of record 1 now claims 127 bytes (and the CRC is off too)

    QTest::newRow("empty") << QByteArray() << "record 1 at offset 0 (0x0): file ends";
    QTest::newRow("truncated") << good.left(24000) << "truncated record";
    QTest::newRow("bad CRC") << bad_crc << "record 1551 at offset 24267 (0x5ECB): bad CRC";
    // A whole image has 1551 records, so the extra bytes are reported as record 1552, at the
    // offset where the good image ends.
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
    // A damaged image must leave no output behind, even when the damage is in the last record. The
    // rows share dir_, so output left by one row fails the later ones too.
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("never"))));
    QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("never.srec"))));
}

// "-" is standard output: the records alone, the same as in a file; the report goes to stderr.
void tst_image_tool::export_to_standard_output()
{
    const QString file = dir_.filePath(QStringLiteral("rom.srec"));
    QCOMPARE(tool({QStringLiteral("export"), image_, QStringLiteral("--srec"), file}).code, 0);
    const Run r = tool({QStringLiteral("export"), image_, QStringLiteral("--srec"), QStringLiteral("-")});
    QCOMPARE(r.code, 0);
    // S-records are plain ASCII, so turning the captured text back into Latin-1 loses nothing.
    QCOMPARE(r.out.toLatin1(), read_all(file));
    QVERIFY2(r.err.contains(QStringLiteral("every record checks out")), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
}

// Bad command lines and bad files: the exit code, and a word of what the tool says. Only a fault
// of the command line brings the hint to --help; none prints the whole usage.
void tst_image_tool::manners_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QString fifo = dir_.filePath(QStringLiteral("fifo"));
    // mkfifo fails on a name that exists, so a FIFO already there is accepted. Opening a FIFO for
    // reading normally waits for a writer, so the tool has to refuse it by its type.
    QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString big = dir_.filePath(QStringLiteral("big.bin"));
    QFile sparse(big);
    // resize sets the length without writing 9 MiB of data: 9437184 bytes, above the limit of
    // 8388608.
    QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(9 * 1024 * 1024));

    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: velestra-image info FILE";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "export FILE --srec OUT";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "velestra-image 1.3.1";
    QTest::newRow("nothing") << QStringList() << 2 << "no command";
    // x.bin does not exist, yet the code is 2 and not 1: the command line is judged before the
    // file is opened.
    QTest::newRow("unknown command") << QStringList{"verify", "x.bin"} << 2 << "unknown command 'verify'";
    QTest::newRow("unknown option") << QStringList{"info", "x.bin", "--fast"} << 2 << "'fast'";
    QTest::newRow("missing value") << QStringList{"export", "x.bin", "--srec"} << 2 << "'--srec'";
    QTest::newRow("export without a format") << QStringList{"export", "x.bin", "out"} << 2 << "export takes";
    QTest::newRow("both formats") << QStringList{"export", "x.bin", "--srec", "a", "--ihex", "b"} << 2
                                  << "export takes";
    QTest::newRow("a format for info") << QStringList{"info", "x.bin", "--ihex", "a"} << 2 << "info takes";
    QTest::newRow("extra argument") << QStringList{"info", "a.bin", "b.bin"} << 2 << "info takes";
    QTest::newRow("missing file") << QStringList{"info", "/nonexistent/x.bin"} << 1
                                  << "/nonexistent/x.bin: No such file or directory";
    QTest::newRow("a folder") << QStringList{"info", "/tmp"} << 1 << "/tmp: is a folder";
    QTest::newRow("/dev/zero") << QStringList{"info", "/dev/zero"} << 1 << "/dev/zero: not a regular file";
    QTest::newRow("a FIFO") << QStringList{"info", fifo} << 1 << "fifo: not a regular file";
    QTest::newRow("9 MB") << QStringList{"info", big} << 1 << "big.bin: larger than 8388608 bytes";
    // The image is a regular file, so a folder cannot be made beneath it.
    QTest::newRow("folder under a file") << QStringList{"extract", image_, image_ + "/chips"} << 1
                                         << "cannot create the folder: Not a directory";
    QTest::newRow("export into no folder") << QStringList{"export", image_, "--ihex", "/nonexistent/rom.hex"}
                                           << 1 << "No such file or directory";
}

void tst_image_tool::manners()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Run r = tool(args);
    QCOMPARE(r.code, code);
    QVERIFY2((code == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    // Both sides are truth values, so the hint must be there for code 2 and absent for 0 and 1.
    QCOMPARE(r.err.contains(QStringLiteral("--help")), code == 2);
    QVERIFY(code == 0 || !r.err.contains(QStringLiteral("Usage:")));
}

QTEST_GUILESS_MAIN(tst_image_tool)
#include "tst_image_tool.moc"
