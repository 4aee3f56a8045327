/*
 * Runs the built velestra-image program as a child process and checks its exit code, what it
 * prints on each stream and the files it leaves behind. Two device stores are set up first, with
 * words planted at known places; full images saved from them, or from changed copies, are the
 * input of the tests. Expected text is written out in the table rows, while expected bytes come
 * from the stores or from the image library called directly. Most tests are tables: a _data
 * function makes the input files and the rows, and the function of the same name runs the tool
 * once or more per row.
 */
#include "file_size_limit.h"
#include "program_run.h"
#include "tst_image_fixtures.h"

#include "image/file_save.h"
#include "image/image_file.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

#include <sys/stat.h>

using fixtures::bytes_of;

namespace {

using Run = ProgramRun;

// The program's path is joined from the build folder macro at compile time, so these tests run the
// tool of their own build tree and not one found on PATH.
Run tool(const QStringList &args)
{
    return run_program(QStringLiteral(VELESTRA_BUILD_DIR "/velestra-image"), args);
}

// The tool under a file size limit, as on a full disk.
Run tool_with_limit(const QStringList &args, rlim_t limit)
{
    // The limit is attached to the QProcess before start(), since it has to be in place when the
    // child begins; the test's own process keeps writing without it.
    QProcess process;
    limit_file_size(process, limit);
    process.start(QStringLiteral(VELESTRA_BUILD_DIR "/velestra-image"), args);
    // A tool that does not start, runs longer than 20 seconds or dies from a signal gives a
    // default Run. Without the exitStatus() check a crash would be read as an ordinary exit code.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError())};
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike here.
// Callers therefore compare with bytes known to be there, or check existence on their own.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from this helper only. A failed write is recorded as a failure of the running
// test, but the caller carries on after the call.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(image::write_file(path, fixtures::span_of(bytes)).ok());
}

using Contents = std::map<QString, QByteArray>; // name -> bytes; a folder as "/"

// Takes one level of the folder and does not descend; same_as_another_build() does its own walk
// over the "/" entries. Hidden entries are listed too, so a temporary file left under a dot name
// shows up as a difference.
Contents contents_of(const QString &folder)
{
    Contents contents;
    for (const QFileInfo &info :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        contents[info.fileName()] = info.isDir() ? QByteArray("/") : read_all(info.filePath());
    return contents;
}

// Stores the low byte first, as the PDP-11 does. For example 012706 is 0x15C6, so 0xC6 goes to
// offset and 0x15 to offset + 1. The offset is in bytes from the start of the chip and 017776 is
// the largest for a whole word, since a chip has 8192 bytes.
void set_word(device::DeviceStore &store, int chip, int offset, std::uint16_t word)
{
    store.chip(chip)[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(word);
    store.chip(chip)[static_cast<std::size_t>(offset + 1)] = static_cast<std::uint8_t>(word >> 8);
}

// The dump program of the board, as it would sit at the start of a chip.
constexpr std::uint16_t dump_program[] = {012706, 001000, 012103, 004767, 000016, 072327, 0177770, 004767,
    000006, 020401, 001367, 000000, 0105737, 0177564, 0100375, 0110337, 0177566, 000207};

} // namespace

// Qt Test calls initTestCase() before the other slots, and each X_data() before the rows of X().
// The stores are filled in there and only read afterwards: a test that needs different contents
// changes a copy, so no test depends on what another did to them.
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
    void diff_data();
    void diff();
    void disasm_data();
    void disasm();
    void writes_that_fail_change_nothing_data();
    void writes_that_fail_change_nothing();
    void same_as_another_build_data();
    void same_as_another_build();

private:
    // A full image of configuration "13" made of store13_ as `change` leaves it.
    QString image13(const QString &name, const std::function<void(device::DeviceStore &)> &change);

    // One folder for the whole run, deleted with this object. Files made by a _data function must
    // last until its rows run, and the tests share the folder, so a new file needs a name that no
    // other test relies on.
    QTemporaryDir dir_;
    // The store behind image_, in configuration "6", which leaves chips 6-15 unused.
    std::unique_ptr<device::DeviceStore> store_;
    QString image_;
    // The store in configuration "13", where chip 15 has a place as well; image13() starts from
    // it.
    std::unique_ptr<device::DeviceStore> store13_;
};

void tst_image_tool::initTestCase()
{
    // The planted values below have to follow this call, which supplies the whole store they are
    // written into.
    store_ = fixtures::varied_store(1201);
    store_->set_configuration(5);
    store_->chip(0)[0] = 0; // chip 0 read and found erased but for one byte...
    std::fill(store_->chip(4).begin(), store_->chip(4).end(), std::uint8_t{0xFF}); // ...chip 4 all erased
    // Low byte first again: 0x00 then 0xF6 is 0xF600, which is 173000 in octal. That is also the
    // address of word 0, hence the "173000: 173000 " that the info test looks for.
    store_->setpoint_block[0] = 0x00;
    store_->setpoint_block[1] = 0xF6; // word 0 = 173000 in octal
    image_ = dir_.filePath(QStringLiteral("image.bin"));
    // A failure here ends initTestCase(), and Qt Test then skips the remaining tests instead of
    // running them without an image.
    QVERIFY(image::save_full_image(image_, *store_).ok());

    store13_ = fixtures::varied_store(1313);
    // Index 12 is configuration "13". It places chip 0 at bank 2, so its offset 0 is address
    // 040000, and chip 1 at bank 3, so its offset 010 is 060010: a bank spans 020000 bytes.
    store13_->set_configuration(12);
    set_word(*store13_, 0, 0, 0);
    set_word(*store13_, 0, 0100, 0);
    set_word(*store13_, 1, 010, 012706);
    // Only bit 0 is set in each of these words, so that clearing them later loses exactly one bit
    // in each of three separate places, which diff is expected to report as faded bits.
    for (int offset : {0, 02000, 017776})
        set_word(*store13_, 5, offset, 0000001);
    // The last word of the chip, so that the bank file rows of diff cover a change at the very end
    // of the window.
    set_word(*store13_, 1, 017776, 000123);
    // A NOP followed by the first word of MOV #n,R0. The second word of that MOV would lie at
    // offset 020000, outside the chip, so the disassembler has to print 012700 as data.
    set_word(*store13_, 2, 017774, 000240);
    set_word(*store13_, 2, 017776, 012700); // its immediate would be past the chip's end
    // Bytes 4 and 5 are setpoint word 2, at address 173004; the word becomes 000001.
    store13_->setpoint_block[4] = 1;
    store13_->setpoint_block[5] = 0;
    // Index k counts words, so the byte offset is twice that. The 18 words fill offsets 0 to 042,
    // well clear of the two words planted at the end of the same chip.
    for (std::size_t k = 0; k < std::size(dump_program); ++k)
        set_word(*store13_, 2, 2 * static_cast<int>(k), dump_program[k]);
}

QString tst_image_tool::image13(const QString &name, const std::function<void(device::DeviceStore &)> &change)
{
    // The change is made on a copy, so each image differs from store13_ by that one change and the
    // rows can state exact byte counts.
    auto store = std::make_unique<device::DeviceStore>(*store13_);
    change(*store);
    const QString path = dir_.filePath(name);
    // QVERIFY cannot be used here, because it returns without a value and this function returns a
    // path. A failed save gives the caller an empty path instead.
    if (!image::save_full_image(path, *store).ok())
        return {};
    return path;
}

// Configuration "6" (index 5) puts chips 0-3 at banks 2-5 page 0, 4 and 5 at bank 6 pages 1
// and 2, and has no chips 6-15.
void tst_image_tool::info_prints_the_contents()
{
    const Run r = tool({QStringLiteral("info"), image_});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("1551 records")), qPrintable(r.out));
    // The file stores the configuration as an index from 0 while people count from 1, so header
    // word 0 holds 5 for configuration 6. The line must show both numbers.
    QVERIFY(r.out.contains(
        QStringLiteral("\nconfiguration 6 (header word 0 holds 5: the file counts from 0)\n")));
    QVERIFY(r.out.contains(QStringLiteral("  word 0: 5 (octal 5)\n")));
    QVERIFY(r.out.contains(QStringLiteral("  word 16: 10 (octal 12)\n")));
    QVERIFY(r.out.contains(QStringLiteral("  word 255: 15 (octal 17)\n")));
    QVERIFY(r.out.contains(QStringLiteral("173000: 173000 ")));
    // Six places for chips 0-5. For a larger index value() falls back to its second argument,
    // which makes chips 6-15 "not used".
    const QStringList places{
        "bank 2 page 0", "bank 3 page 0", "bank 4 page 0", "bank 5 page 0", "bank 6 page 1", "bank 6 page 2"};
    for (int c = 0; c < device::chip_count; ++c) {
        // Rebuilds the table line with its columns: the chip number right-aligned in 2, the place
        // left-aligned in 13 (the length of "bank 2 page 0"), and the octal checksum right-aligned
        // in 6. The checksum comes from the store, not from the tool.
        const QString line = QStringLiteral("  %1  %2  %3")
                                 .arg(c, 2)
                                 .arg(places.value(c, QStringLiteral("not used")), -13)
                                 .arg(device::oct_str(device::bank_checksum(store_->chip(c))), 6);
        // The newline is part of the match. It proves that nothing follows the checksum, so "all
        // 0xFF" must stand on the line of chip 4 and must not appear on the others.
        QVERIFY2(r.out.contains(line + (c == 4 ? QStringLiteral("  all 0xFF\n") : QStringLiteral("\n"))),
            qPrintable(line));
    }

    // Configuration "13": index 12, which is 14 in octal.
    const Run thirteen = tool({QStringLiteral("info"), image13(QStringLiteral("info13.bin"), [](auto &) {})});
    QVERIFY(thirteen.out.contains(
        QStringLiteral("\nconfiguration 13 (header word 0 holds 12: the file counts from 0)\n")));
    QVERIFY(thirteen.out.contains(QStringLiteral("  word 0: 12 (octal 14)\n")));
    // The leading newline ties the match to the start of a line, so the text cannot be found in
    // the middle of another one.
    QVERIFY(thirteen.out.contains(QStringLiteral("\n  15  bank 6 page 6  ")));
}

void tst_image_tool::extract_gives_the_bank_files()
{
    // The folder does not exist yet; extract has to create it.
    const QString into = dir_.filePath(QStringLiteral("chips"));
    const Run r = tool({QStringLiteral("extract"), image_, into});
    QCOMPARE(r.code, 0);
    // Compares each extracted chip with the file that the library's save_bank_file() writes for
    // the same chip. The tool pads its names to two digits, chip00.bin to chip15.bin, while the
    // comparison files are named without padding.
    for (int c = 0; c < device::chip_count; ++c) {
        const QString bank = dir_.filePath(QStringLiteral("bank%1.bin").arg(c));
        QVERIFY(image::save_bank_file(bank, *store_, c).ok());
        QCOMPARE(read_all(QDir(into).filePath(QStringLiteral("chip%1.bin").arg(c, 2, 10, QLatin1Char('0')))),
            read_all(bank));
    }
    // The setpoint block is expected as raw bytes, with nothing added before or after it.
    QCOMPARE(
        read_all(QDir(into).filePath(QStringLiteral("setpoints.bin"))), bytes_of(store_->setpoint_block));
}

void tst_image_tool::export_is_read_by_srecord_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("format");
    // The first column is the tool's own option, the second the name srecord uses for the same
    // format.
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
    // srecord is an outside program, so its absence skips the row and does not fail it.
    if (srec_cat.isEmpty() || srec_cmp.isEmpty())
        QSKIP("srecord is not installed (scripts/deps.sh installs it)");

    // The option is part of the file name, giving rom--srec and rom--ihex, so the two rows do not
    // overwrite each other's files.
    const QString exported = dir_.filePath(QStringLiteral("rom") + option);
    const Run r = tool({QStringLiteral("export"), image_, option, exported});
    QCOMPARE(r.code, 0);

    const QString back = dir_.filePath(QStringLiteral("back") + option + QStringLiteral(".bin"));
    const Run cat
        = run_program(srec_cat, {exported, format, QStringLiteral("-o"), back, QStringLiteral("-binary")});
    QVERIFY2(cat.code == 0, qPrintable(cat.err));
    // srec_cat puts each byte at the file offset equal to its address. Equality with the whole ROM
    // image therefore checks the addresses in the records as well as the data.
    QCOMPARE(read_all(back), bytes_of(store_->rom_image));

    const QString rom = dir_.filePath(QStringLiteral("rom.bin"));
    write_bytes(rom, bytes_of(store_->rom_image));
    // The same comparison made by srecord itself: srec_cmp exits with a nonzero code when the two
    // inputs differ.
    const Run cmp = run_program(srec_cmp, {exported, format, rom, QStringLiteral("-binary")});
    QVERIFY2(cmp.code == 0, qPrintable(cmp.out + cmp.err));
}

void tst_image_tool::damaged_input_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("says");
    device::DeviceStore fresh;
    const QByteArray good = bytes_of(image::full_image(fresh));
    QByteArray bad_crc = good;
    // Flips one bit in the last byte of the 24275-byte image. The last record, number 1551, begins
    // at 24267, so this byte is the end of its CRC and the reader gets through 1550 good records
    // first.
    bad_crc[24275 - 1] = static_cast<char>(bad_crc[24275 - 1] ^ 1);
    QByteArray literal_past = good;
    literal_past[3] = '\x7F'; // the first group of record 1 now claims 127 bytes (and the CRC is off too)

    // The verdict depends on how far reading gets. If record 1 is already unreadable or is not the
    // one an image begins with, the file is no full image; if a later record fails, it is a
    // damaged one.
    const QString none = QStringLiteral("not a full image file\n");
    const QString damaged = QStringLiteral("a damaged full image file\n");
    QTest::newRow("empty") << QByteArray() << none << "record 1 at offset 0 (0x0): file ends";
    // Cuts 275 bytes off the end, which leaves the first record whole, so the verdict is
    // "damaged".
    QTest::newRow("truncated") << good.left(24000) << damaged << "truncated record";
    QTest::newRow("bad CRC") << bad_crc << damaged << "record 1551 at offset 24267 (0x5ECB): bad CRC";
    // The three extra bytes start where a record 1552 would, at offset 24275, and the reader has
    // to report them even though the 1551 records before them are good.
    QTest::newRow("bytes after the end") << good + "xyz" << damaged << "record 1552 at offset 24275";
    QTest::newRow("noise") << QByteArray(5000, '\x5A') << none
                           << "record 1 at offset 0 (0x0): truncated record";
    // Index 1 is the second record, so the file begins with a record that is intact but is not the
    // one that comes first.
    QTest::newRow("a record, but not the first of an image")
        << good.mid(static_cast<qsizetype>(fixtures::record_offsets(good)[1])) << none
        << "record 1 at offset 0 (0x0): out of order";
}

void tst_image_tool::damaged_input()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, verdict);
    QFETCH(QString, says);
    const QString path = dir_.filePath(QStringLiteral("damaged.bin"));
    write_bytes(path, bytes);
    // The three commands that read one whole image must refuse a bad one in the same words. The
    // last two also get an output path, to show that nothing is created there.
    for (const QStringList &args : {QStringList{QStringLiteral("info"), path},
             QStringList{QStringLiteral("extract"), path, dir_.filePath(QStringLiteral("never"))},
             QStringList{QStringLiteral("export"), path, QStringLiteral("--srec"),
                 dir_.filePath(QStringLiteral("never.srec"))}}) {
        const Run r = tool(args);
        // Exit code 1 stands for a bad file; 2 is kept for a bad command line.
        QCOMPARE(r.code, 1);
        // What the file is, in the first line; the reader's detail after it.
        QCOMPARE(r.err.section(u'\n', 0, 0) + u'\n', path + QStringLiteral(": ") + verdict);
        const QString detail = r.err.section(u'\n', 1);
        QVERIFY2(detail.startsWith(path + QStringLiteral(": ")) && detail.contains(says), qPrintable(r.err));
    }
    // Checked after the loop, when extract and export have both been refused.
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
    // S-records are plain ASCII, so turning the captured text back with toLatin1() gives the
    // original bytes, and one stray line of the report on standard output would break the
    // equality.
    QCOMPARE(r.out.toLatin1(), read_all(file));
    QVERIFY2(r.err.contains(QStringLiteral("every record checks out")), qPrintable(r.err));
    // The name "-" must not be taken for a file in the current folder.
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
    // mkfifo() fails with EEXIST when the name is taken, so an existing one is accepted. Opening a
    // FIFO to read blocks until someone writes, and nobody does here: the tool has to look at the
    // file type before it tries to read.
    QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString big = dir_.filePath(QStringLiteral("big.bin"));
    QFile sparse(big);
    // resize() sets the length without writing the data. 9 MiB is 9437184 bytes, just over the
    // limit of 8388608 that the message states.
    QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(9 * 1024 * 1024));

    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: velestra-image info FILE";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "export FILE --srec OUT";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "velestra-image 1.4.0";
    QTest::newRow("nothing") << QStringList() << 2 << "no command";
    // The x.bin in these rows does not exist. Code 2 instead of 1 thus also shows that the command
    // line is judged before a file is opened.
    QTest::newRow("unknown command") << QStringList{"verify", "x.bin"} << 2 << "unknown command 'verify'";
    QTest::newRow("unknown option") << QStringList{"info", "x.bin", "--fast"} << 2
                                    << "unknown option '--fast'";
    QTest::newRow("unknown option with a value")
        << QStringList{"info", "x.bin", "--fast=yes"} << 2 << "unknown option '--fast'";
    QTest::newRow("unknown short option") << QStringList{"-x", "info", "x.bin"} << 2 << "unknown option '-x'";
    // An option at the end of the line with no value after it. The message must name the option.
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
    // image_ is a regular file, so no folder can be made below it and the system answers "Not a
    // directory".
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
    // Help and version are answers and belong on standard output; complaints belong on standard
    // error.
    QVERIFY2((code == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
    // An equality of two conditions, so it works both ways: the hint must be there for code 2 and
    // must be absent for 0 and 1.
    QCOMPARE(r.err.contains(QStringLiteral("--help")), code == 2);
    QVERIFY(code == 0 || !r.err.contains(QStringLiteral("Usage:")));
}

// store13_ holds in chip 0 (bank 2) zero words at 040000 and 040100, in chip 1 (bank 3) 012706 at
// 060010 and 000123 at 077776, in chip 5 (bank 5 page 2) 000001 at 120000, 122000 and 137776, and 000001 in
// setpoint word 2.
void tst_image_tool::diff_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("says"); // in order, on standard output for 0 and 1, else on standard error
    // Two images saved from the same contents under different names, so the "equal" row compares
    // two files and not one file with itself.
    const QString a = image13(QStringLiteral("a.bin"), [](auto &) {});
    const QString same = image13(QStringLiteral("same.bin"), [](auto &) {});
    // 012706 is 0x15C6 and 005000 is 0x0A00. Both bytes change, which makes the "2 bytes differ in
    // 1 range" of the row.
    const QString one = image13(QStringLiteral("one.bin"), [](auto &s) { set_word(s, 1, 010, 005000); });
    // 000000 to 177777 changes two bytes. 000000 to 000200 changes only the low byte, to 0x80.
    // Together that is 3 bytes in 2 ranges.
    const QString two = image13(QStringLiteral("two.bin"), [](auto &s) {
        set_word(s, 0, 0, 0177777);
        set_word(s, 0, 0100, 0000200);
    });
    // Takes away the single bit of three words in chip 5: 3 bytes, 3 ranges and 3 bits, all going
    // from 1 to 0. Offsets 0, 02000 and 017776 in bank 5 are the addresses 120000, 122000 and
    // 137776.
    const QString faded = image13(QStringLiteral("faded.bin"), [](auto &s) {
        for (int offset : {0, 02000, 017776})
            set_word(s, 5, offset, 0);
    });
    const QString setpoints
        = image13(QStringLiteral("setpoints.bin"), [](auto &s) { s.setpoint_block[4] = 2; });
    // Changes the configuration and leaves the chip contents as they were, so the chips must still
    // be reported equal although the files differ.
    const QString other = image13(QStringLiteral("other.bin"), [](auto &s) { s.set_configuration(0); });
    const QString bank_a = dir_.filePath(QStringLiteral("bank_a.bin"));
    const QString bank_b = dir_.filePath(QStringLiteral("bank_b.bin"));
    // A bank file holds the bytes of one chip and no configuration. That is why diff shows plain
    // offsets for it unless --bank gives it a place.
    QVERIFY(image::save_bank_file(bank_a, *store13_, 1).ok());
    auto changed = std::make_unique<device::DeviceStore>(*store13_);
    set_word(*changed, 1, 017776, 0177777);
    QVERIFY(image::save_bank_file(bank_b, *changed, 1).ok());
    const QString damaged = dir_.filePath(QStringLiteral("diff-damaged.bin"));
    // Starts from a good image and flips one bit well inside it, so the beginning still reads as a
    // full image and the verdict is "damaged".
    QByteArray bytes = read_all(a);
    bytes[100] = static_cast<char>(bytes[100] ^ 1);
    write_bytes(damaged, bytes);
    const QString text = dir_.filePath(QStringLiteral("notes.txt"));
    write_bytes(text, "not an image\n");

    // The setpoints run from 173000 to 173036, which is 16 words: 036 is 30, the offset of the
    // last one.
    QTest::newRow("equal") << QStringList{"diff", a, same} << 0
                           << QStringList{"configuration: 13 and 13\n", "chip  0  bank 2 page 0  equal\n",
                                  "chip 15  bank 6 page 6  equal\n", "setpoints  173000-173036  equal\n",
                                  a + " and " + same + " are equal\n"};
    QTest::newRow("one word") << QStringList{"diff", a, one} << 1
                              << QStringList{"chip  0  bank 2 page 0  equal\n",
                                     "chip  1  bank 3 page 0  2 bytes differ in 1 range\n"
                                     "    ranges: 060010\n"
                                     "    060010: 012706 -> 005000\n"
                                     "chip  2  bank 4 page 0  equal\n",
                                     a + " and " + one + " differ\n"};
    QTest::newRow("two ranges") << QStringList{"diff", a, two} << 1
                                << QStringList{"chip  0  bank 2 page 0  3 bytes differ in 2 ranges\n"
                                               "    ranges: 040000, 040100\n"
                                               "    040000: 000000 -> 177777\n"
                                               "    040100: 000000 -> 000200\n"
                                               "chip  1"};
    QTest::newRow("faded bits") << QStringList{"diff", a, faded} << 1
                                << QStringList{
                                       "chip  5  bank 5 page 2  3 bytes differ in 3 ranges; looks like "
                                       "faded bits: 3 bits, all 1 -> 0\n"
                                       "    ranges: 120000, 122000, 137776\n"};
    QTest::newRow("setpoints") << QStringList{"diff", a, setpoints} << 1
                               << QStringList{"chip 15  bank 6 page 6  equal\n"
                                              "setpoints  173000-173036  1 byte differs in 1 range\n"
                                              "    ranges: 173004\n"
                                              "    173004: 000001 -> 000002\n"};
    QTest::newRow("another configuration")
        << QStringList{"diff", other, a} << 1
        << QStringList{"configuration: 1 and 13, differ\n", "chip  6  bank 5 page 3  equal\n", " differ\n"};
    QTest::newRow("bank files at bank 3") << QStringList{"diff", bank_a, bank_b, "--bank", "3"} << 1
                                          << QStringList{"bank 3  060000-077777  2 bytes differ in 1 range\n"
                                                         "    ranges: 077776\n"};
    // The files are given in the opposite order to the row before, so the arrow must run from the
    // first argument to the second: 177777 stands on the left.
    QTest::newRow("bank files, offsets")
        << QStringList{"diff", bank_b, bank_a} << 1
        << QStringList{"chip  offsets 000000-017777  2 bytes differ in 1 range\n"
                       "    ranges: 017776\n"
                       "    017776: 177777 -> "};
    QTest::newRow("bank file and itself")
        << QStringList{"diff", bank_a, bank_a} << 0 << QStringList{" are equal\n"};
    // For diff, code 1 already means "the files differ", so a file that cannot be read gives 3,
    // where the other commands give 1.
    QTest::newRow("a missing file") << QStringList{"diff", a, "/nonexistent/b.bin"} << 3
                                    << QStringList{"/nonexistent/b.bin: No such file or directory\n"};
    QTest::newRow("a damaged image") << QStringList{"diff", damaged,
        a} << 3 << QStringList{damaged + ": a damaged full image file\n" + damaged + ": record "};
    QTest::newRow("no image") << QStringList{"diff", a,
        text} << 3 << QStringList{text + ": neither a full image file nor a bank file (8192 bytes)\n"};
    QTest::newRow("one file") << QStringList{"diff", a} << 2 << QStringList{"diff takes two files"};
    // Both files are good by themselves. Only the pairing is wrong, which counts as a fault of the
    // command line.
    QTest::newRow("an image and a bank file") << QStringList{"diff", a, bank_a} << 2
                                              << QStringList{"diff takes two full images, or two bank files"};
    QTest::newRow("--bank for images") << QStringList{"diff", a, same, "--bank", "2"} << 2
                                       << QStringList{"diff takes two full images, or two bank files"};
    QTest::newRow("--chip") << QStringList{"diff", a, same, "--chip", "2"} << 2 << QStringList{"diff takes"};
}

void tst_image_tool::diff()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QStringList, says);
    const Run r = tool(args);
    QCOMPARE(r.code, code);
    const QString &text = code <= 1 ? r.out : r.err;
    qsizetype at = 0;
    // Each search starts where the previous part was found, not after it. The parts must therefore
    // come in order but may overlap. A part that is missing gives -1, and QVERIFY2 returns before
    // that could become the next start.
    for (const QString &part : says) {
        at = text.indexOf(part, at);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(part, text)));
    }
    // "Differ" is a result and not an error: standard error must be empty for 0 and 1 and must
    // hold something for 2 and 3.
    QCOMPARE(r.err.isEmpty(), code <= 1);
}

// store13_'s chip 2 (configuration "13": bank 4, 100000-117777) starts with the board's dump
// program; the bank file of chip 2 holds the same bytes.
void tst_image_tool::disasm_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says"); // the whole output for 0, else a part of standard error
    const QString image = image13(QStringLiteral("code.bin"), [](auto &) {});
    const QString bank = dir_.filePath(QStringLiteral("chip2.bin"));
    QVERIFY(image::save_bank_file(bank, *store13_, 2).ok());
    // The targets can be checked by hand, counting from the address after the instruction. JSR at
    // 100006 ends at 100012, and 100012 + 16 is 100030. BNE 001367 holds -9 words, which is 22
    // bytes back in octal, so 100026 - 22 is 100004.
    const QString listing = QStringLiteral("100000  012706 001000         MOV     #1000,SP\n"
                                           "100004  012103                MOV     (R1)+,R3\n"
                                           "100006  004767 000016         JSR     PC,100030\n"
                                           "100012  072327 177770         ASH     #177770,R3\n"
                                           "100016  004767 000006         JSR     PC,100030\n"
                                           "100022  020401                CMP     R4,R1\n"
                                           "100024  001367                BNE     100004\n"
                                           "100026  000000                HALT\n"
                                           "100030  105737 177564         TSTB    @#177564\n"
                                           "100034  100375                BPL     100030\n"
                                           "100036  110337 177566         MOVB    R3,@#177566\n"
                                           "100042  000207                RTS     PC\n");
    // The image carries its configuration, so --chip is enough to find the addresses. The 12 in
    // --count is the number of instructions, which take up 18 words.
    QTest::newRow("a chip of an image") << QStringList{"disasm", image, "--chip", "2", "--count",
        "12"} << 0 << "; " + image + ": chip 2, bank 4 page 0 of configuration 13, 100000-117777\n" + listing;
    // The same listing from the bare bytes of the chip. Here the base address can only come from
    // --bank: 4 times 020000 is 100000.
    QTest::newRow("a bank file") << QStringList{"disasm", bank, "--bank", "4", "--count", "12"} << 0
                                 << "; " + bank + ": bank file in bank 4, 100000-117777\n" + listing;
    QTest::newRow("from an address") << QStringList{"disasm", bank, "--bank", "4", "--from", "100030",
        "--count", "2"} << 0
                                     << "; " + bank
            + ": bank file in bank 4, 100000-117777\n"
              "100030  105737 177564         TSTB    @#177564\n"
              "100034  100375                BPL     100030\n";
    // 117774 is offset 017774, where the NOP was planted. The listing has to stop at 117776
    // without a --count.
    QTest::newRow("to the end of the window")
        << QStringList{"disasm", bank, "--bank", "4", "--from", "117774"} << 0
        << "; " + bank
            + ": bank file in bank 4, 100000-117777\n"
              "117774  000240                NOP\n"
              "117776  012700                .WORD   12700\n";
    QTest::newRow("--chip for a bank file")
        << QStringList{"disasm", bank, "--chip", "2"} << 2 << "is a bank file: disasm takes --bank B";
    QTest::newRow("--bank for an image")
        << QStringList{"disasm", image, "--bank", "4"} << 2 << "is a full image: disasm takes --chip N";
    // image_ is in configuration 6, whose chips are 0-5. Number 9 is a valid chip number but has
    // no place there, so no address can be given to it.
    QTest::newRow("a chip the configuration lacks")
        << QStringList{"disasm", image_, "--chip", "9"} << 2 << "configuration 6 has no chip 9";
    // 120000 is the first address after the window; the last one allowed is 117776, an even
    // address with one whole word left.
    QTest::newRow("--from outside the window") << QStringList{"disasm", image, "--chip", "2", "--from",
        "120000"} << 2 << "--from 120000 is outside 100000-117776";
    QTest::newRow("--from odd") << QStringList{"disasm", image, "--chip", "2", "--from", "100001"} << 2
                                << "--from takes an even octal address 0 to 177776, not '100001'";
    QTest::newRow("--from not octal")
        << QStringList{"disasm", image, "--chip", "2", "--from", "100008"} << 2 << "not '100008'";
    QTest::newRow("--chip 16") << QStringList{"disasm", image, "--chip", "16"} << 2
                               << "--chip takes a chip 0 to 15, not '16'";
    QTest::newRow("--bank 7") << QStringList{"disasm", bank, "--bank", "7"} << 2
                              << "--bank takes a bank 0 to 6";
    QTest::newRow("--count 0") << QStringList{"disasm", image, "--chip", "2", "--count", "0"} << 2
                               << "--count takes a count of instructions from 1, not '0'";
    QTest::newRow("neither --chip nor --bank")
        << QStringList{"disasm", image} << 2 << "disasm takes FILE, one of";
    QTest::newRow("both --chip and --bank")
        << QStringList{"disasm", image, "--chip", "1", "--bank", "1"} << 2 << "disasm takes FILE, one of";
    QTest::newRow("--count for info") << QStringList{"info", image, "--count", "1"} << 2 << "info takes FILE";
    QTest::newRow("a missing file") << QStringList{"disasm", "/nonexistent/x.bin", "--bank", "1"} << 1
                                    << "/nonexistent/x.bin: No such file or directory";
}

void tst_image_tool::disasm()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Run r = tool(args);
    QCOMPARE(r.code, code);
    if (code == 0) {
        // The whole output is compared, so an extra line or a changed column fails the row; for
        // errors a part of the message is enough.
        QCOMPARE(r.out, says);
        QCOMPARE(r.err, QString());
    } else {
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }
}

// A full disk (a file size limit of 0, or room for one chip file) and a folder where a file goes:
// the exit code, the file and the system's reason, and the folder exactly as before.
void tst_image_tool::writes_that_fail_change_nothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("limit"); // -1: none
    QTest::addColumn<QString>("in_the_way"); // a folder made where this file goes
    QTest::addColumn<QString>("names"); // the file the message names
    QTest::addColumn<QString>("reason");
    QTest::newRow("extract, no room") << "extract" << 0 << ""
                                      << "chip00.bin"
                                      << "File too large";
    // The setpoint block is 32 bytes and fits into 100, while a chip file of 8192 does not. A
    // setpoints.bin that could be written must still not stay behind.
    QTest::newRow("extract, room for the setpoints only") << "extract" << 100 << ""
                                                          << "chip00.bin"
                                                          << "File too large";
    // chip15.bin is the last of the chips, so a write that went through them in order and put each
    // in place at once would have left fifteen new files before it met the folder.
    QTest::newRow("extract, a folder named chip15.bin") << "extract" << -1 << "chip15.bin"
                                                        << "chip15.bin"
                                                        << "";
    QTest::newRow("extract, a folder named setpoints.bin") << "extract" << -1 << "setpoints.bin"
                                                           << "setpoints.bin"
                                                           << "";
    QTest::newRow("export, no room") << "export" << 0 << ""
                                     << "rom.hex"
                                     << "File too large";
    QTest::newRow("export, a folder named rom.hex") << "export" << -1 << "rom.hex"
                                                    << "rom.hex"
                                                    << "";
}

// The folder holds a good chip00.bin and (unless in the way) rom.hex from before; extract writes into it, or
// into a new folder inside it, which must not be left behind either.
void tst_image_tool::writes_that_fail_change_nothing()
{
    QFETCH(QString, command);
    QFETCH(int, limit);
    QFETCH(QString, in_the_way);
    QFETCH(QString, names);
    QFETCH(QString, reason);
    // A fresh folder for each row, so one row cannot leave something behind that the next takes
    // for its starting state.
    QTemporaryDir into;
    // The filler differs from the image's chip 0, whose first byte is 0, so replacing this file
    // would show in the comparison below.
    write_bytes(into.filePath(QStringLiteral("chip00.bin")), QByteArray(8192, '\x5A'));
    // mkdir() fails when a file already has the name, so rom.hex is left out in the row that makes
    // a folder of it.
    if (in_the_way != QLatin1String("rom.hex"))
        write_bytes(into.filePath(QStringLiteral("rom.hex")), ":00000001FF\n");
    if (!in_the_way.isEmpty())
        QVERIFY(QDir(into.path()).mkdir(in_the_way));
    // Taken after the last preparation and before the tool runs; the check at the end allows no
    // difference from this, not even an extra empty folder.
    const Contents before = contents_of(into.path());

    const QStringList args = command == QLatin1String("extract")
        ? QStringList{command, image_, into.path()}
        : QStringList{command, image_, QStringLiteral("--ihex"), into.filePath(QStringLiteral("rom.hex"))};
    // rlim_t is unsigned and -1 would turn into a huge number, so "no limit" goes through tool()
    // and is never cast.
    const Run r = limit < 0 ? tool(args) : tool_with_limit(args, static_cast<rlim_t>(limit));
    QCOMPARE(r.code, 1);
    // The message must begin with the full path of the file that failed, not just mention it
    // somewhere.
    QVERIFY2(r.err.startsWith(QDir::toNativeSeparators(into.path()) + u'/' + names), qPrintable(r.err));
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY(!r.out.contains(QStringLiteral("wrote")));
    QCOMPARE(contents_of(into.path()), before);

    if (command == QLatin1String("extract") && limit >= 0) {
        // Two folder levels are missing here. If the tool makes them before the first write fails,
        // it has to remove both: a leftover "new" would appear in the comparison.
        const Run fresh = tool_with_limit({command, image_, into.filePath(QStringLiteral("new/chips"))}, 0);
        QCOMPARE(fresh.code, 1);
        QCOMPARE(contents_of(into.path()), before);
    }
}

// Another build of the tool (the Windows one under Wine: scripts/test-windows.sh names it in
// VELESTRA_OTHER_IMAGE_TOOL, a command line) given the same files says the same, byte for byte,
// exits the same and writes the same files. OUT in the arguments is a folder of each build's own,
// named OUT again in what they say.
void tst_image_tool::same_as_another_build_data()
{
    QTest::addColumn<QStringList>("args");
    const QString thirteen = image13(QStringLiteral("other13.bin"), [](auto &) {});
    const QString faded = image13(QStringLiteral("other-faded.bin"), [](auto &s) {
        // The same three words as in diff_data(), so that this row also compares the faded bits
        // wording of the two builds.
        for (int offset : {0, 02000, 017776})
            set_word(s, 5, offset, 0);
    });
    const QString damaged = dir_.filePath(QStringLiteral("other-damaged.bin"));
    QByteArray bytes = read_all(image_);
    bytes[100] = static_cast<char>(bytes[100] ^ 1);
    write_bytes(damaged, bytes);

    QTest::newRow("info") << QStringList{"info", image_};
    QTest::newRow("info of configuration 13") << QStringList{"info", thirteen};
    QTest::newRow("extract") << QStringList{"extract", image_, "OUT/chips"};
    QTest::newRow("export S-records") << QStringList{"export", image_, "--srec", "OUT/rom.srec"};
    QTest::newRow("export Intel HEX") << QStringList{"export", thirteen, "--ihex", "OUT/rom.hex"};
    QTest::newRow("export to standard output") << QStringList{"export", image_, "--srec", "-"};
    QTest::newRow("a damaged image") << QStringList{"info", damaged};
    QTest::newRow("extract of a damaged image") << QStringList{"extract", damaged, "OUT/never"};
    QTest::newRow("diff") << QStringList{"diff", thirteen, faded};
    // 40 instructions reach past the 12 of the dump program into the varied bytes after it, so the
    // builds must also agree on words that were not planted.
    QTest::newRow("disasm") << QStringList{"disasm", thirteen, "--chip", "2", "--count", "40"};
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("a wrong option") << QStringList{"info", image_, "--fast"};
}

void tst_image_tool::same_as_another_build()
{
    QFETCH(QStringList, args);
    // The variable holds a command line, split into program and arguments with quotes respected.
    // It may start with a wrapper, such as wine followed by the tool.
    const QStringList other = QProcess::splitCommand(qEnvironmentVariable("VELESTRA_OTHER_IMAGE_TOOL"));
    if (other.isEmpty())
        QSKIP("VELESTRA_OTHER_IMAGE_TOOL names no other build of the tool");

    // What a build said and the files it wrote under OUT, by their paths below it.
    struct Said {
        Run run;
        Contents files;
    };
    // Runs the row's arguments with one build in a temporary folder of its own. `first` holds the
    // arguments that belong to the command itself and go before those of the row.
    const auto said = [&](const QString &program, const QStringList &first) {
        QTemporaryDir out;
        QStringList line = first;
        for (const QString &arg : args)
            line.append(QString(arg).replace(QStringLiteral("OUT"), out.path()));
        Said result{run_program(program, line, {}, 60000), {}};
        // The two folders have different random names. Putting OUT back into both streams removes
        // that difference, so the texts can be compared byte for byte.
        result.run.out.replace(out.path(), QStringLiteral("OUT"));
        result.run.err.replace(out.path(), QStringLiteral("OUT"));
        // Held in a std::function because a lambda has no name by which to call itself. `below` is
        // either empty or ends in "/", so for extract the keys are "chips" and then
        // "chips/chip00.bin".
        const std::function<void(const QString &)> walk = [&](const QString &below) {
            for (const auto &[name, content] : contents_of(QDir(out.path()).filePath(below))) {
                result.files[below + name] = content;
                if (content == "/")
                    walk(below + name + u'/');
            }
        };
        // The walk has to finish before the return, since `out` deletes its folder when it goes
        // out of scope.
        walk({});
        return result;
    };
    const Said here = said(QStringLiteral(VELESTRA_BUILD_DIR "/velestra-image"), {});
    // The first word is the program to start and the rest goes in front of the row's arguments.
    const Said there = said(other.first(), other.mid(1));
    QCOMPARE(there.run.code, here.run.code);
    QCOMPARE(there.run.out, here.run.out);
    QCOMPARE(there.run.err, here.run.err);
    // Equal sizes, plus every file of this build found in the other, mean that the two sets of
    // names are the same; a loop in one direction is then enough.
    QCOMPARE(there.files.size(), here.files.size());
    // count() comes first because at() throws for a name that is not there.
    for (const auto &[name, content] : here.files)
        QVERIFY2(there.files.count(name) && there.files.at(name) == content, qPrintable(name));
}

// Provides main() with a QCoreApplication, so the tests run without a display. The .moc file has
// to be included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_image_tool)
#include "tst_image_tool.moc"
