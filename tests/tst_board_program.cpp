// The program that the tool deposits for verified reads and the board check, and its CRC: the CRC
// against its catalogue and against the faults a line and a board give, over chip-like data; the
// program's words against its listing; the program on the processor against a flat bus (what it
// sends, the work per byte, what it touches); and on the simulated board through its console:
// dumps of known memory, setpoint halves, keys lost on the way, and the check of every chip of
// configuration "13" typed as the verified reads type.
#include "board_program_rig.h"
#include "device/chip_place.h"
#include "image/disassembler.h"
#include "odt/board_crc.h"
#include "odt/board_program.h"
#include "odt/odt_scripts.h"
#include "program_processor.h"
#include "sim/rom_source.h"
#include "tst_sim_fixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(sim::Dialect)
Q_DECLARE_METATYPE(odt::ProgramMode)
Q_DECLARE_METATYPE(odt::Trailer)
Q_DECLARE_METATYPE(std::vector<odt::TrailerDifference>)
Q_DECLARE_METATYPE(std::vector<sim::KeyFault>)
Q_DECLARE_METATYPE(std::optional<odt::ProgramState>)
Q_DECLARE_METATYPE(odt::ProgramWindow)
Q_DECLARE_METATYPE(odt::ConsoleSteps)

namespace {

using odt::ProgramMode;
using odt::TrailerDifference;
using odt::TrailerField;

constexpr int chip_size = device::chip_size;
using device::page_register_high;
using device::page_register_low;
using device::setpoint_base;
using device::setpoint_end;
using program_processor::Processor;
using program_processor::xbuf;
using program_processor::xcsr;
// The program's stack.
constexpr std::uint16_t stack_low = 0000670;
constexpr std::uint16_t stack_end = 0000702;

std::span<const std::uint8_t> span_of(const QByteArray &a)
{
    return {reinterpret_cast<const std::uint8_t *>(a.constData()), static_cast<std::size_t>(a.size())};
}

std::uint16_t crc_of(const QByteArray &a)
{
    return odt::crc16_t10dif(span_of(a));
}

QByteArray chip_of(const std::vector<std::uint8_t> &rom, int chip)
{
    return QByteArray(
        reinterpret_cast<const char *>(rom.data()) + static_cast<std::ptrdiff_t>(chip) * chip_size,
        chip_size);
}

// Made-up firmware: code, texts, tables, runs of 0x00 and erased stretches.
QByteArray code_chip(int chip)
{
    static const std::vector<std::uint8_t> rom = sim::synthetic_rom();
    return chip_of(rom, chip);
}

QByteArray upper_half_erased(int chip)
{
    QByteArray bytes = code_chip(chip);
    bytes.replace(chip_size / 2, chip_size / 2, QByteArray(chip_size / 2, '\xFF'));
    return bytes;
}

const QByteArray erased(chip_size, '\xFF');

QByteArray repeated_word(std::uint16_t word, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += static_cast<char>(word & 0xFF);
        bytes += static_cast<char>(word >> 8);
    }
    return bytes;
}

// The first run of at least `length` bytes `value` in `bytes`.
int run_of(const QByteArray &bytes, char value, int length)
{
    const int at = static_cast<int>(bytes.indexOf(QByteArray(length, value)));
    if (at < 0)
        qFatal("no run of %d bytes %02x in a test's data", length, value & 0xFF);
    return at;
}

// The first place from `from` on where two neighbours (bytes, or words: `step` 2) differ.
int differing_neighbours(const QByteArray &bytes, int from, int step)
{
    for (int i = from; i + 2 * step <= bytes.size(); i += step) {
        if (bytes.mid(i, step) != bytes.mid(i + step, step))
            return i;
    }
    qFatal("no differing neighbours in a test's data");
}

// `count` bits flipped as `pattern` gives them (its top bit first), from bit `first` of the
// stream on, bits counted as the line sends them: each byte's most significant bit first.
QByteArray burst(QByteArray bytes, int first, int count, std::uint32_t pattern)
{
    for (int i = 0; i < count; ++i) {
        if (pattern >> (count - 1 - i) & 1) {
            const int bit = first + i;
            bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (0x80 >> bit % 8));
        }
    }
    return bytes;
}

QByteArray filled(QByteArray bytes, int at, int length, char value)
{
    bytes.replace(at, length, QByteArray(length, value));
    return bytes;
}

QByteArray exchanged(QByteArray bytes, int a, int b, int size)
{
    const QByteArray first = bytes.mid(a, size);
    bytes.replace(a, size, bytes.mid(b, size));
    bytes.replace(b, size, first);
    return bytes;
}

// What a capture of a fixed length holds when byte `at` was lost: the byte after the window
// (`next`) comes in at the end.
QByteArray dropped(QByteArray bytes, int at, char next)
{
    bytes.remove(at, 1);
    return bytes + next;
}

// ... and when byte `at` came twice: the window's last byte falls out.
QByteArray doubled(QByteArray bytes, int at)
{
    bytes.insert(at, bytes[at]);
    bytes.chop(1);
    return bytes;
}

QByteArray with_words(QByteArray bytes, int word, std::uint16_t first, int distance, std::uint16_t second)
{
    bytes.replace(2 * word, 2, repeated_word(first, 1));
    bytes.replace(2 * (word + distance), 2, repeated_word(second, 1));
    return bytes;
}

QByteArray word_bytes(std::initializer_list<std::uint16_t> words)
{
    QByteArray bytes;
    for (const std::uint16_t w : words)
        bytes += repeated_word(w, 1);
    return bytes;
}

QString octal(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 6, 8, QLatin1Char('0'));
}

QByteArray trailer_bytes(std::uint16_t crc, std::uint16_t start, std::uint16_t end, std::uint16_t page)
{
    return word_bytes({crc, start, end, page});
}

odt::Trailer trailer_of(const QByteArray &capture)
{
    return odt::parse_trailer(
        std::span<const std::uint8_t, odt::trailer_size>(span_of(capture).last(odt::trailer_size)));
}

std::string r5_cmd(std::uint16_t address)
{
    return fixtures::cr + "R5/" + fixtures::octal6(address);
}

std::string deposit_keys(ProgramMode mode)
{
    std::string keys;
    for (const char16_t c : odt::deposit_script(mode))
        keys += static_cast<char>(odt::script_byte(c));
    return keys;
}

// What the console prints when the program halts, in each dialect.
QByteArray halt_message(sim::Dialect dialect)
{
    switch (dialect) {
    case sim::Dialect::rom055:
        return " 000202\r\n@";
    case sim::Dialect::rom279:
        return " 000202\r\n\x0F@";
    case sim::Dialect::lsi11:
        return "\r\n000202\r\n@";
    }
    return {};
}

QByteArray bytes_of(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray bytes_of(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The bytes of the chip that answers in `bank` through `page` on a board holding `contents`.
QByteArray slot_bytes(const sim::BoardContents &contents, int bank, int page)
{
    const std::uint8_t slot = sim::slot_for(contents.config, bank, static_cast<unsigned>(page));
    if ((slot & 0xF0) == 0)
        qFatal("bank %d page %d holds no ROM in a test's configuration", bank, page);
    return chip_of(contents.rom, slot & 0x0F);
}

// A fresh board, at its prompt. Held by pointer: a board keeps a lock and does not move.
std::unique_ptr<sim::BoardDriver> settled_board(const sim::BoardOptions &options)
{
    auto board = std::make_unique<sim::BoardDriver>(options);
    fixtures::settle(*board);
    return board;
}

} // namespace

class TestBoardProgram : public QObject {
    Q_OBJECT

private slots:
    void crc_catalogue()
    {
        QCOMPARE(crc_of("123456789"), std::uint16_t(0xD0DB));
        QCOMPARE(crc_of({}), std::uint16_t(0));
        // The table against the bit-by-bit steps the board takes: code, an erased half, all 0xFF.
        for (const QByteArray &bytes : {code_chip(2), upper_half_erased(9), erased}) {
            std::uint16_t crc = 0;
            for (const char c : bytes)
                crc = odt::crc16_t10dif_step(static_cast<std::uint8_t>(c), crc);
            QCOMPARE(crc_of(bytes), crc);
        }
    }

    // What the line and the board do to a window's bytes, on chip-like data: each changes the CRC.
    void crc_sees_faults_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("came");
        const QByteArray code = code_chip(3);
        const QByteArray half = upper_half_erased(4);
        const int erased_run = run_of(code, '\xFF', 64);
        const int zero_run = run_of(code, '\0', 16);
        QTest::newRow("one bit, the first") << code << burst(code, 0, 1, 1);
        QTest::newRow("16 bits, across three bytes") << code << burst(code, 8 * 1000 + 5, 16, 0xFFFF);
        QTest::newRow("16 bits, the first and the last") << code << burst(code, 8 * 4095 + 3, 16, 0x8001);
        QTest::newRow("16 bits, the window's last") << code << burst(code, 8 * chip_size - 16, 16, 0xA5C3);
        QTest::newRow("a burst in an erased chip") << erased << burst(erased, 8 * 2000 + 7, 11, 0x5AF);
        QTest::newRow("an erased stretch as 0x00") << code << filled(code, erased_run, 64, '\0');
        QTest::newRow("a run of 0x00 as 0xFF") << code << filled(code, zero_run, 16, '\xFF');
        QTest::newRow("erased chip, one byte 0x00") << erased << filled(erased, 4321, 1, '\0');
        QTest::newRow("erased chip, 64 bytes 0x00") << erased << filled(erased, 1000, 64, '\0');
        QTest::newRow("erased chip, all 0x00") << erased << QByteArray(chip_size, '\0');
        QTest::newRow("erased upper half, 64 bytes 0x00") << half << filled(half, 6000, 64, '\0');
        QTest::newRow("erased upper half, all 0x00") << half << filled(half, 4096, 4096, '\0');
        const int byte_pair = differing_neighbours(code, 101, 1);
        QTest::newRow("two bytes exchanged") << code << exchanged(code, byte_pair, byte_pair + 1, 1);
        const int word_inside = differing_neighbours(code, 200, 2);
        QTest::newRow("a word's bytes exchanged") << code << exchanged(code, word_inside, word_inside + 1, 1);
        QTest::newRow("bytes 4000 apart exchanged") << code << exchanged(code, 7, 4007, 1);
        const int word_pair = differing_neighbours(code, 300, 2);
        QTest::newRow("two words exchanged") << code << exchanged(code, word_pair, word_pair + 2, 2);
        // Words whose exclusive or is 001600 exchanged leave a CRC-16/UMTS as it was.
        const QByteArray planted = with_words(code, 500, 0000000, 1, 0001600);
        QTest::newRow("words 000000 and 001600 exchanged") << planted << exchanged(planted, 1000, 1002, 2);
        const QByteArray apart = with_words(code, 10, 0012700, 3000, 0013100);
        QTest::newRow("words 012700 and 013100 (exclusive or 001600), 3000 apart, exchanged")
            << apart << exchanged(apart, 20, 6020, 2);
        QTest::newRow("the chip's halves exchanged") << code << exchanged(code, 0, 4096, 4096);
        const char after = static_cast<char>(crc_of(code));
        QTest::newRow("a byte lost, the first") << code << dropped(code, 0, after);
        QTest::newRow("a byte lost in code") << code << dropped(code, 1000, after);
        QTest::newRow("a byte doubled in code") << code << doubled(code, 1000);
        QTest::newRow("a byte doubled in an erased stretch") << code << doubled(code, erased_run + 63);
        const QByteArray words = repeated_word(0012345, 8);
        QTest::newRow("a byte doubled in repeated words") << words << doubled(words, 5);
        QTest::newRow("a byte lost in repeated words") << words << dropped(words, 0, '\0');
    }
    void crc_sees_faults()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, came);
        QCOMPARE(came.size(), sent.size());
        QVERIFY(came != sent);
        QVERIFY(crc_of(came) != crc_of(sent));
    }

    // A run of L bytes 0x00 in place of 0xFF, for every L a chip can hold. The CRC is linear and
    // its polynomial has no factor x: where the run stands does not matter, only its length.
    void crc_sees_every_run_of_0x00_for_0xFF()
    {
        const std::uint16_t crc = crc_of(erased);
        for (int length = 1; length <= chip_size; ++length) {
            if (crc_of(filled(erased, 0, length, '\0')) == crc)
                QFAIL(qPrintable(QStringLiteral("a run of %1 bytes goes unseen").arg(length)));
        }
    }

    // The listing in the header is what the words decode to, so neither can drift.
    void words_match_listing()
    {
        QFile header(QStringLiteral(VELESTRA_SOURCE_DIR "/odt/board_program.h"));
        QVERIFY(header.open(QIODevice::ReadOnly | QIODevice::Text));
        static const QRegularExpression line(QStringLiteral(R"(^//\s+([0-7]{6}) ([^;]*[^;\s]))"));
        QStringList listing;
        while (!header.atEnd()) {
            const auto m = line.match(QString::fromUtf8(header.readLine()));
            if (m.hasMatch())
                listing << m.captured(1) + QLatin1Char(' ') + m.captured(2);
        }
        std::vector<std::uint8_t> bytes;
        for (const std::uint16_t w : odt::board_program_words) {
            bytes.push_back(static_cast<std::uint8_t>(w));
            bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        }
        QStringList decoded;
        for (const image::Instruction &i : image::disassemble_range(bytes, odt::program_origin,
                 odt::program_origin, static_cast<int>(odt::board_program_words.size())))
            decoded << octal(i.address) + QLatin1Char(' ') + i.text();
        QCOMPARE(listing, decoded);
    }

    void program_on_processor_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("page_address");
        QTest::addColumn<ProgramMode>("mode");
        QTest::newRow("bank 1, code")
            << 0020000 << code_chip(5) << int(page_register_low) << ProgramMode::dump;
        QTest::newRow("bank 6, erased") << 0140000 << erased << int(page_register_high) << ProgramMode::dump;
        QTest::newRow("bank 3, upper half erased")
            << 0060000 << upper_half_erased(6) << int(page_register_low) << ProgramMode::dump;
        QTest::newRow("setpoints, first half")
            << int(setpoint_base) << code_chip(7).left(16) << int(odt::program_origin) << ProgramMode::dump;
        QTest::newRow("setpoints, second half")
            << 0173020 << code_chip(7).mid(16, 16) << int(odt::program_origin) << ProgramMode::dump;
        QTest::newRow("one byte") << 0040001 << QByteArray("\x5A") << int(page_register_low)
                                  << ProgramMode::dump;
        QTest::newRow("check, bank 2, code")
            << 0040000 << code_chip(8) << int(page_register_low) << ProgramMode::check;
        QTest::newRow("check, bank 5, erased")
            << 0120000 << erased << int(page_register_high) << ProgramMode::check;
        QTest::newRow("check, the setpoint block")
            << int(setpoint_base) << code_chip(9).left(32) << int(odt::program_origin) << ProgramMode::check;
    }
    // The bytes out (or none, checking), the CRC of the window, the window and the page register
    // named by R5; the registers the tool set kept, the halt at 000200, and "P" again the same.
    // Nothing written but the program's stack, no I/O address read but the transmitter's status
    // and the page register named.
    void program_on_processor()
    {
        QFETCH(int, start);
        QFETCH(QByteArray, data);
        QFETCH(int, page_address);
        QFETCH(ProgramMode, mode);
        const auto first = static_cast<std::uint16_t>(start);
        const auto end = static_cast<std::uint16_t>(start + data.size());
        const auto named = static_cast<std::uint16_t>(page_address);
        Processor p(first, span_of(data), named, mode);
        p.bus.set_word(page_register_low, 3);
        p.bus.set_word(page_register_high, 0100006);
        const QByteArray trailer = trailer_bytes(crc_of(data), first, end, p.bus.word(named));
        const QByteArray expected = (mode == ProgramMode::dump ? data : QByteArray()) + trailer;
        for (int run = 0; run < 2; ++run) {
            p.bus.output.clear();
            QCOMPARE(p.cpu.run(10'000'000), sim::Stop::halt);
            QCOMPARE(bytes_of(p.bus.output), expected);
            QCOMPARE(p.cpu.reg(sim::Cpu::pc), odt::program_entry);
            QCOMPARE(p.cpu.reg(odt::start_register), first);
            QCOMPARE(p.cpu.reg(odt::end_register), end);
            QCOMPARE(p.cpu.reg(odt::page_address_register), named);
            QCOMPARE(p.cpu.reg(odt::mode_register), static_cast<std::uint16_t>(mode));
        }
        for (const std::uint16_t a : p.bus.written) {
            if (a != xbuf && (a < stack_low || a >= stack_end))
                QFAIL(qPrintable(QStringLiteral("the program wrote %1").arg(octal(a))));
        }
        std::set<std::uint16_t> io_allowed{xcsr};
        if (named >= sim::io_page)
            io_allowed.insert(named);
        for (const std::uint16_t a : p.bus.io_read) {
            if (!io_allowed.contains(a) && (a < setpoint_base || a >= setpoint_end))
                QFAIL(qPrintable(QStringLiteral("the program read %1").arg(octal(a))));
        }
    }

    // The work between two bytes sent, the CRC of one among it, fits many times in a byte's time
    // on the line at 9600 baud (1042 instructions): the line never waits for the board.
    void work_between_bytes()
    {
        const QByteArray data = code_chip(11);
        Processor p(0060000, span_of(data), page_register_low, ProgramMode::dump);
        QCOMPARE(p.cpu.run(10'000'000), sim::Stop::halt);
        QCOMPARE(p.bus.sent_at.size(), std::size_t(chip_size) + odt::trailer_size);
        std::uint64_t least = ~0ull, most = 0;
        for (std::size_t i = 1; i < std::size_t(chip_size); ++i) {
            const std::uint64_t gap = p.bus.sent_at[i] - p.bus.sent_at[i - 1];
            least = std::min(least, gap);
            most = std::max(most, gap);
        }
        // As the listing counts: 36 instructions, and one more for each of the eight shift
        // steps that adds the polynomial.
        QCOMPARE(least, std::uint64_t(36));
        QCOMPARE(most, std::uint64_t(44));
        QVERIFY(most * sim::instruction_ns < 1'042'000);
        // Checking, the same work less the transmitter's: 33 to 41 instructions a byte.
        Processor check(0060000, span_of(data), page_register_low, ProgramMode::check);
        QCOMPARE(check.cpu.run(10'000'000), sim::Stop::halt);
        const std::uint64_t walk = check.bus.sent_at.front();
        QVERIFY(walk >= 33u * chip_size);
        QVERIFY(walk <= 41u * chip_size + 30);
    }

    void trailer_byte_order()
    {
        const odt::Trailer t = trailer_of(trailer_bytes(0xD0DB, 0060000, 0100000, 5));
        QCOMPARE(t.crc, std::uint16_t(0xD0DB));
        QCOMPARE(t.start, std::uint16_t(0060000));
        QCOMPARE(t.end, std::uint16_t(0100000));
        QCOMPARE(t.page, std::uint16_t(5));
        const QByteArray wire = QByteArray::fromHex("dbd0006000800500");
        QCOMPARE(trailer_of(wire).crc, t.crc);
        QCOMPARE(trailer_of(wire).end, t.end);
    }

    void check_trailer_data()
    {
        QTest::addColumn<bool>("bank");
        QTest::addColumn<odt::Trailer>("trailer");
        QTest::addColumn<std::vector<TrailerDifference>>("differences");
        // Bank 3 page 5 asked for, the data's CRC 0x1234.
        QTest::newRow("all agree") << true << odt::Trailer{0x1234, 0060000, 0100000, 5}
                                   << std::vector<TrailerDifference>{};
        QTest::newRow("the page register reads bits above its digit")
            << true << odt::Trailer{0x1234, 0060000, 0100000, 0177705} << std::vector<TrailerDifference>{};
        QTest::newRow("the page digit never arrived")
            << true << odt::Trailer{0x1234, 0060000, 0100000, 4}
            << std::vector{TrailerDifference{TrailerField::page, 5, 4}};
        QTest::newRow("the CRC differs") << true << odt::Trailer{0x1235, 0060000, 0100000, 5}
                                         << std::vector{TrailerDifference{TrailerField::crc, 0x1234, 0x1235}};
        QTest::newRow("R1 differs") << true << odt::Trailer{0x1234, 0062000, 0100000, 5}
                                    << std::vector{TrailerDifference{TrailerField::start, 0060000, 0062000}};
        QTest::newRow("R4 and the page differ")
            << true << odt::Trailer{0x1234, 0060000, 0120000, 0}
            << std::vector{TrailerDifference{TrailerField::end, 0100000, 0120000},
                   TrailerDifference{TrailerField::page, 5, 0}};
        QTest::newRow("nothing agrees") << true << odt::Trailer{0, 0, 0, 0}
                                        << std::vector{TrailerDifference{TrailerField::crc, 0x1234, 0},
                                               TrailerDifference{TrailerField::start, 0060000, 0},
                                               TrailerDifference{TrailerField::end, 0100000, 0},
                                               TrailerDifference{TrailerField::page, 5, 0}};
        // A setpoint half, 173020-173040: its page word is not looked at.
        QTest::newRow("setpoints, any page word")
            << false << odt::Trailer{0x1234, 0173020, 0173040, 0177777} << std::vector<TrailerDifference>{};
        QTest::newRow("setpoints, R4 differs")
            << false << odt::Trailer{0x1234, 0173020, 0173020, 0}
            << std::vector{TrailerDifference{TrailerField::end, 0173040, 0173020}};
    }
    void check_trailer()
    {
        QFETCH(bool, bank);
        QFETCH(odt::Trailer, trailer);
        QFETCH(std::vector<TrailerDifference>, differences);
        const odt::ProgramWindow window = bank
            ? odt::bank_window(3, 5)
            : odt::memory_window(device::setpoint_middle, device::setpoint_end);
        QVERIFY(odt::check_trailer(trailer, window, 0x1234) == differences);
    }

    void dump_through_console_data()
    {
        QTest::addColumn<int>("config");
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("rom"); // "synthetic", "upper halves erased" or "erased"
        QTest::addColumn<sim::Dialect>("dialect");
        const QString synthetic = QStringLiteral("synthetic");
        QTest::newRow("configuration 1, bank 3") << 1 << 3 << 0 << synthetic << sim::Dialect::rom055;
        QTest::newRow("configuration 1, bank 4, erased")
            << 1 << 4 << 0 << QStringLiteral("erased") << sim::Dialect::rom055;
        QTest::newRow("configuration 13, bank 6 page 7") << 13 << 6 << 7 << synthetic << sim::Dialect::rom055;
        QTest::newRow("configuration 13, bank 2 page 3, upper half erased")
            << 13 << 2 << 3 << QStringLiteral("upper halves erased") << sim::Dialect::rom055;
        QTest::newRow("configuration 13, bank 5 page 2, ROM 279")
            << 13 << 5 << 2 << synthetic << sim::Dialect::rom279;
        QTest::newRow("configuration 13, bank 4 page 6, LSI-11")
            << 13 << 4 << 6 << synthetic << sim::Dialect::lsi11;
    }
    // Deposited by its plain script, the window and page typed as the console takes them: after
    // the echoed "P" the chip's bytes, the trailer, the halt message; and "P" again the same.
    void dump_through_console()
    {
        QFETCH(int, config);
        QFETCH(int, bank);
        QFETCH(int, page);
        QFETCH(QString, rom);
        QFETCH(sim::Dialect, dialect);
        sim::BoardOptions options = fixtures::unpaced(fixtures::config_item(config), dialect);
        if (rom != QLatin1String("erased"))
            options.contents.rom = sim::synthetic_rom();
        if (rom == QLatin1String("upper halves erased"))
            sim::erase_upper_halves(options.contents.rom);
        const auto held = settled_board(options);
        sim::BoardDriver &board = *held;
        const odt::ProgramWindow window = odt::bank_window(bank, page);
        fixtures::session(board,
            deposit_keys(ProgramMode::dump) + fixtures::r1_cmd(window.start) + fixtures::r4_cmd(window.end)
                + r5_cmd(window.page_address) + fixtures::page_cmd(bank, page));
        const QByteArray data = slot_bytes(options.contents, bank, page);
        const QByteArray expected = "P" + data
            + trailer_bytes(crc_of(data), window.start, window.end, static_cast<std::uint16_t>(page))
            + halt_message(dialect);
        QCOMPARE(bytes_of(fixtures::session(board, "P")), expected);
        QCOMPARE(bytes_of(fixtures::session(board, "P")), expected);
    }

    // Both halves of the setpoint block, with R5 on the program's own first word.
    void setpoint_halves()
    {
        sim::BoardOptions options = fixtures::unpaced(fixtures::config_1);
        for (int k = 0; k < device::setpoint_words; ++k)
            options.contents.setpoints[static_cast<std::size_t>(k)]
                = static_cast<std::uint16_t>(0x1357 * k + 0xFF);
        const auto held = settled_board(options);
        sim::BoardDriver &board = *held;
        fixtures::session(board, deposit_keys(ProgramMode::dump) + r5_cmd(odt::program_origin));
        QByteArray block;
        for (const std::uint16_t word : options.contents.setpoints)
            block += repeated_word(word, 1);
        for (const std::uint16_t start : {setpoint_base, device::setpoint_middle}) {
            const odt::ProgramWindow window
                = odt::memory_window(start, static_cast<std::uint16_t>(start + 16));
            fixtures::session(
                board, fixtures::r1_cmd(window.start) + fixtures::r4_cmd(window.end) + fixtures::cr);
            const QByteArray out = bytes_of(fixtures::session(board, "P"));
            const QByteArray capture = out.mid(1, 16 + static_cast<int>(odt::trailer_size));
            QCOMPARE(out, "P" + capture + halt_message(sim::Dialect::rom055));
            const QByteArray data = capture.left(16);
            QCOMPARE(data, block.mid(start - setpoint_base, 16));
            QVERIFY(odt::check_trailer(trailer_of(capture), window, crc_of(data)).empty());
        }
    }

    void lost_keys_are_seen_data()
    {
        QTest::addColumn<std::vector<sim::KeyFault>>("keys");
        QTest::addColumn<std::vector<TrailerDifference>>("differences");
        // The second chip read is bank 3 page 1; the first, page 0.
        QTest::newRow("the page digit lost") << std::vector{sim::KeyFault{"177772/", 2, 1, std::nullopt}}
                                             << std::vector{TrailerDifference{TrailerField::page, 1, 0}};
        QTest::newRow("a digit of R1 changed")
            << std::vector{sim::KeyFault{"R1/", 2, 2, '7'}}
            << std::vector{TrailerDifference{TrailerField::start, 0060000, 0070000}};
        QTest::newRow("a digit of R4 changed")
            << std::vector{sim::KeyFault{"R4/", 2, 2, '2'}}
            << std::vector{TrailerDifference{TrailerField::end, 0100000, 0120000}};
    }
    // Typed blind, a key that never reaches the console, or arrives changed, leaves a capture
    // that agrees with its own CRC; the trailer says which register the board held instead.
    void lost_keys_are_seen()
    {
        QFETCH(std::vector<sim::KeyFault>, keys);
        QFETCH(std::vector<TrailerDifference>, differences);
        sim::BoardOptions options = fixtures::unpaced(fixtures::config_item(13));
        options.contents.rom = sim::synthetic_rom();
        options.faults.keys = keys;
        const auto held = settled_board(options);
        sim::BoardDriver &board = *held;
        const auto read = [&](int page) {
            const odt::ProgramWindow window = odt::bank_window(3, page);
            fixtures::session(board,
                fixtures::r1_cmd(window.start) + fixtures::r4_cmd(window.end) + r5_cmd(window.page_address)
                    + fixtures::page_cmd(3, page));
            const QByteArray out = bytes_of(fixtures::session(board, "P"));
            const QByteArray capture = out.mid(1, out.size() - 1 - halt_message(sim::Dialect::rom055).size());
            const QByteArray data = capture.chopped(static_cast<int>(odt::trailer_size));
            return odt::check_trailer(trailer_of(capture), window, crc_of(data));
        };
        fixtures::session(board, deposit_keys(ProgramMode::dump));
        QVERIFY(read(0).empty());
        QVERIFY(read(1) == differences);
    }

    // What a run types from what the board holds: everything when nothing is known; then only
    // the mode, the registers or the page that change, and "P".
    void run_steps_data()
    {
        QTest::addColumn<std::optional<odt::ProgramState>>("on_board");
        QTest::addColumn<odt::ProgramWindow>("window");
        QTest::addColumn<ProgramMode>("mode");
        QTest::addColumn<odt::ConsoleSteps>("steps");
        const auto check = ProgramMode::check;
        const odt::ProgramWindow bank3 = odt::bank_window(3, 0);
        const odt::ProgramWindow setpoints = odt::memory_window(0173000, 0173040);
        const auto then_p = [](odt::ConsoleSteps steps) {
            steps.push_back(odt::start_step());
            return steps;
        };
        odt::ConsoleSteps everything{odt::prompt_step()};
        for (const odt::ConsoleStep &step : odt::deposit_steps(check))
            everything.push_back(step);
        for (const odt::ConsoleStep &step : odt::window_steps(bank3))
            everything.push_back(step);
        QTest::newRow("nothing known")
            << std::optional<odt::ProgramState>() << bank3 << check << then_p(everything);
        QTest::newRow("the same window")
            << std::optional(odt::ProgramState{check, bank3}) << bank3 << check << then_p({});
        QTest::newRow("another page of the bank")
            << std::optional(odt::ProgramState{check, odt::bank_window(5, 0)}) << odt::bank_window(5, 2)
            << check << then_p({odt::memory_step(page_register_high, 2)});
        QTest::newRow("another bank")
            << std::optional(odt::ProgramState{check, bank3}) << odt::bank_window(4, 0) << check
            << then_p(odt::window_steps(odt::bank_window(4, 0)));
        QTest::newRow("read in full after a check")
            << std::optional(odt::ProgramState{check, bank3}) << bank3 << ProgramMode::dump
            << then_p({odt::mode_step(ProgramMode::dump)});
        QTest::newRow("the setpoint block after a bank")
            << std::optional(odt::ProgramState{check, odt::bank_window(6, 3)}) << setpoints << check
            << then_p(odt::window_steps(setpoints));
    }
    void run_steps()
    {
        QFETCH(std::optional<odt::ProgramState>, on_board);
        QFETCH(odt::ProgramWindow, window);
        QFETCH(ProgramMode, mode);
        QFETCH(odt::ConsoleSteps, steps);
        QCOMPARE(odt::run_steps(on_board, window, mode), steps);
    }

    void check_configuration_13_data()
    {
        QTest::addColumn<sim::Dialect>("dialect");
        QTest::newRow("055") << sim::Dialect::rom055;
        QTest::newRow("279") << sim::Dialect::rom279;
        QTest::newRow("LSI-11") << sim::Dialect::lsi11;
    }
    // Deposited once, checking: every ROM chip's trailer holds the CRC of that chip as the board
    // holds it, its window and page, with only the registers that change typed before "P"; "P"
    // alone repeats the last; then, the mode changed, a chip is read in full on the same deposit.
    void check_configuration_13()
    {
        QFETCH(sim::Dialect, dialect);
        sim::BoardOptions options;
        options.contents = sim::synthetic_contents(12);
        options.dialect = dialect;
        program_rig::Rig rig(options);
        odt::ConsoleSteps deposit{odt::prompt_step()};
        for (const odt::ConsoleStep &step : odt::deposit_steps(ProgramMode::check))
            deposit.push_back(step);
        QVERIFY(rig.type(deposit));
        std::optional<std::vector<std::uint8_t>> capture;
        odt::ProgramWindow window;
        for (int chip = 0; chip < device::chip_count; ++chip) {
            const std::optional<device::BankPage> place = device::chip_place(12, chip);
            QVERIFY(place);
            window = odt::bank_window(place->bank, place->page);
            capture = rig.run(rig.window_run(window), odt::trailer_size);
            QVERIFY2(capture, qPrintable(rig.typing.failure()));
            const odt::Trailer trailer
                = odt::parse_trailer(std::span<const std::uint8_t, odt::trailer_size>(*capture));
            const std::uint16_t crc = crc_of(chip_of(options.contents.rom, chip));
            QVERIFY2(odt::check_trailer(trailer, window, crc).empty(), qPrintable(QString::number(chip)));
        }
        QVERIFY(rig.run({odt::start_step()}, odt::trailer_size) == capture);
        QVERIFY(rig.type({odt::mode_step(ProgramMode::dump)}));
        const std::optional<std::vector<std::uint8_t>> read
            = rig.run({odt::start_step()}, odt::capture_size(window, ProgramMode::dump));
        QVERIFY(read);
        const QByteArray bytes = bytes_of(*read);
        QCOMPARE(bytes.left(chip_size), chip_of(options.contents.rom, device::chip_count - 1));
        QCOMPARE(bytes.mid(chip_size), bytes_of(*capture));
    }
};

QTEST_GUILESS_MAIN(TestBoardProgram)
#include "tst_board_program.moc"
