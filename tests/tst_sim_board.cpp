// The simulated board as the tool meets it: "deposit, run, check" sessions
// typed into its console, and its bus seen directly.
#include "tst_sim_fixtures.h"

#include "device/device_store.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::vector<sim::KeyFault>)

using namespace fixtures;

namespace {

constexpr std::uint64_t ms = 1'000'000;

// Every chip different, with runs, so that a wrong chip or a shifted window shows.
std::vector<std::uint8_t> patterned_rom()
{
    std::vector<std::uint8_t> rom(device::chip_count * device::chip_size);
    for (std::size_t i = 0; i < rom.size(); ++i) {
        const std::size_t chip = i / device::chip_size;
        rom[i] = static_cast<std::uint8_t>((i * 7 + chip * 31) ^ (i >> 8));
    }
    return rom;
}

std::string chip_bytes(const sim::BoardOptions &options, int chip)
{
    const auto begin = options.contents.rom.begin() + chip * device::chip_size;
    return {begin, begin + device::chip_size};
}

// The first slot (bank, page) of every chip in a configuration record.
struct Slot {
    int bank;
    int page;
};
Slot first_slot(const sim::ConfigRecord &config, int chip)
{
    for (int bank = 1; bank <= 6; ++bank) {
        for (int page = 0; page < (bank <= 2 ? 4 : 8); ++page) {
            if (sim::slot_for(config, bank, static_cast<unsigned>(page)) == 0x10 + chip) {
                return {bank, page};
            }
        }
    }
    return {-1, -1};
}

// What follows the echoed "P" of a dump: the data and then the halt message.
std::string after_marker(const std::string &answer)
{
    const auto p = answer.rfind("200\r\n@P");
    return p == std::string::npos ? std::string() : answer.substr(p + 7);
}

QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

class TestSimBoard : public QObject {
    Q_OBJECT

private slots:
    // Configuration "13" uses all 16 chips: each read gives exactly its 8192
    // bytes after the "P", then the halt message.
    void dump_every_chip()
    {
        sim::BoardOptions options = unpaced(config_13);
        options.contents.rom = patterned_rom();
        sim::BoardDriver board(options);
        for (int chip = 0; chip < device::chip_count; ++chip) {
            const Slot slot = first_slot(config_13, chip);
            QVERIFY(slot.bank > 0);
            const std::string data = after_marker(session(board, read_bank(slot.bank, slot.page)));
            QCOMPARE(data.size(), std::size_t(8192 + 10));
            QVERIFY2(data.substr(0, 8192) == chip_bytes(options, chip), qPrintable(QString::number(chip)));
            QCOMPARE(bytes(data.substr(8192)), QByteArray(" 000230\r\n@"));
        }
    }

    void checksum_program_data()
    {
        QTest::addColumn<int>("fill"); // -1: the patterned chip
        QTest::newRow("all ones") << 0xFF;
        QTest::newRow("all zeros") << 0;
        QTest::newRow("pattern") << -1;
    }
    // R0 as printed equals bank_checksum over the same window.
    void checksum_program()
    {
        QFETCH(int, fill);
        sim::BoardOptions options = unpaced(config_1);
        options.contents.rom = fill < 0
            ? patterned_rom()
            : std::vector<std::uint8_t>(options.contents.rom.size(), static_cast<std::uint8_t>(fill));
        sim::BoardDriver board(options);
        const std::string chip = chip_bytes(options, 1);
        const auto sum = device::bank_checksum(
            std::span(reinterpret_cast<const std::uint8_t *>(chip.data()), chip.size()));
        session(board, read_bank(3, 0));
        session(board, r1_cmd(060000) + r4_cmd(0100000) + page_cmd(3, 0) + sum_prog());
        QCOMPARE(bytes(session(board, show_r0_cmd())), bytes("\r\n@R0/" + octal6(sum) + " \r\n@"));
    }

    void setpoint_halves()
    {
        sim::BoardOptions options = unpaced(config_1);
        for (int k = 0; k < device::setpoint_words; ++k) {
            options.contents.setpoints[static_cast<std::size_t>(k)]
                = static_cast<std::uint16_t>(0x1100 * k + 0x2A);
        }
        sim::BoardDriver board(options);
        const std::string first
            = after_marker(session(board, r1_cmd(0173000) + r4_cmd(0173020) + dump_prog()));
        const std::string second
            = after_marker(session(board, r1_cmd(0173020) + r4_cmd(0173040) + dump_prog()));
        std::string expected;
        for (const std::uint16_t word : options.contents.setpoints) {
            expected += static_cast<char>(word & 0xFF);
            expected += static_cast<char>(word >> 8);
        }
        QCOMPARE(bytes(first), bytes(expected.substr(0, 16) + " 000230\r\n@"));
        QCOMPARE(bytes(second), bytes(expected.substr(16) + " 000230\r\n@"));
    }

    void io_page_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("answers");
        for (const int a :
            {0160000, 0164000, 0172776, 0173040, 0176000, 0177556, 0177570, 0177774, 0177776}) {
            QTest::newRow(qPrintable(QString::number(a, 8))) << a << false;
        }
        for (const int a : {0173000, 0173036, 0177560, 0177562, 0177564, 0177566, 0177770, 0177772}) {
            QTest::newRow(qPrintable(QString::number(a, 8))) << a << true;
        }
    }
    void io_page()
    {
        QFETCH(int, address);
        QFETCH(bool, answers);
        sim::BoardDriver board(unpaced(config_1));
        sim::Board &bus = board.machine().board();
        const auto a = static_cast<std::uint16_t>(address);
        std::uint16_t word = 0;
        std::uint8_t byte = 0;
        QCOMPARE(bus.read_word(a, word), answers);
        QCOMPARE(bus.read_byte(static_cast<std::uint16_t>(a + 1), byte), answers);
        QCOMPARE(bus.write_word(a, 0), answers);
        QCOMPARE(bus.write_byte(a, 0), answers);
    }

    // Both page registers read back what was written, and switch the windows.
    void page_registers()
    {
        sim::BoardOptions options = unpaced(config_13);
        options.contents.rom = patterned_rom();
        sim::BoardDriver board(options);
        sim::Board &bus = board.machine().board();
        std::uint16_t value = 0;
        QVERIFY(bus.write_word(device::page_register_low, 0123456));
        QVERIFY(bus.write_byte(device::page_register_high + 1, 0252));
        QVERIFY(bus.write_byte(device::page_register_high, 5));
        QVERIFY(bus.read_word(device::page_register_low, value));
        QCOMPARE(value, std::uint16_t(0123456));
        QVERIFY(bus.read_word(device::page_register_high, value));
        QCOMPARE(value, std::uint16_t(0125005));
        // Bank 5 page 5 of "13" is chip 8 (slot 0x18); bank 6 page 5 is chip 14.
        QVERIFY(bus.read_word(0120000, value));
        QCOMPARE(
            value, std::uint16_t(options.contents.rom[8 * 8192] | options.contents.rom[8 * 8192 + 1] << 8));
        settle(board);
        QVERIFY(bus.read_word(0140002, value));
        QCOMPARE(value,
            std::uint16_t(options.contents.rom[14 * 8192 + 2] | options.contents.rom[14 * 8192 + 3] << 8));
        // Through the console, as the tool's page command does it.
        QCOMPARE(bytes(session(board, page_cmd(5, 3) + "\r177770/")),
            QByteArray("\r\n@177770/125005 3\r\n@\r\n@177770/000003 "));
    }

    void rom_is_read_only()
    {
        sim::BoardOptions options = unpaced(config_1);
        options.contents.rom = patterned_rom();
        sim::BoardDriver board(options);
        settle(board);
        sim::Board &bus = board.machine().board();
        std::uint16_t before = 0, after = 0;
        QVERIFY(bus.read_word(040000, before));
        QVERIFY(bus.write_word(040000, static_cast<std::uint16_t>(~before)));
        QVERIFY(bus.write_byte(040001, 0));
        QVERIFY(bus.read_word(040000, after));
        QCOMPARE(after, before);
        const std::string old = octal6(before);
        QCOMPARE(
            bytes(session(board, "40000/1\r40000/")), bytes("40000/" + old + " 1\r\n@40000/" + old + " "));
        // RAM of bank 1, page 0, takes the deposit.
        QCOMPARE(
            bytes(session(board, "\r20000/1\r20000/")), QByteArray("\r\n@20000/000000 1\r\n@20000/000001 "));
    }

    void program_faults_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QByteArray>("expected");
        // Vector 4 -> 1000 (HALT), vector 10 -> 1010 (HALT); the stack at 1000.
        QTest::newRow("jump into I/O space") << QByteArray("160000G") << QByteArray("160000G 001002\r\n@");
        QTest::newRow("reserved instruction")
            << QByteArray("2000/7\r2000G") << QByteArray("2000/000000 7\r\n@2000G 001012\r\n@");
        QTest::newRow("JMP to a register")
            << QByteArray("2000/100\r2000G") << QByteArray("2000/000000 100\r\n@2000G 001002\r\n@");
        QTest::newRow("double bus error")
            << QByteArray("R6/160002\r2000/7\r2000GM")
            << QByteArray(
                   "R6/001000 160002\r\n@2000/000000 7\r\n@2000G 002002\r\n@M\r\nDOUBLE BUS ERROR\r\n@");
    }
    void program_faults()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QByteArray, expected);
        sim::BoardDriver board(unpaced(config_1));
        sim::Board &bus = board.machine().board();
        bus.write_word(04, 01000);
        bus.write_word(010, 01010);
        settle(board);
        session(board, "R6/1000\r");
        QCOMPARE(bytes(session(board, keys.toStdString())), expected);
    }

    // Random words run as a program, with random vectors: whatever happens
    // (traps, halts, WAIT, endless loops, writes all over the I/O page), the
    // board stays whole and the halt switch brings the console back.
    void any_instruction_words()
    {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            sim::BoardDriver board(unpaced(config_1));
            settle(board);
            sim::Board &bus = board.machine().board();
            std::uint32_t x = seed * 2654435761u;
            for (std::uint16_t a = 0; a < 020000; a += 2) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                bus.write_word(a, static_cast<std::uint16_t>(x));
            }
            board.host_write("R6/10000\r1000G");
            board.run_for(200 * ms);
            board.machine().halt_switch();
            board.run_until_idle(100 * ms);
            board.take_output();
            QVERIFY(!board.machine().running());
            const QByteArray answer = bytes(session(board, "0\r"));
            QVERIFY2(answer.endsWith("\r\n@"), qPrintable(QString::number(seed)));
        }
    }

    // A program that waits for the receiver interrupt and echoes the character.
    void receiver_interrupt()
    {
        sim::BoardDriver board(unpaced(config_1));
        sim::Board &bus = board.machine().board();
        const std::vector<std::pair<std::uint16_t, std::uint16_t>> program
            = {{01000, 012737}, {01002, 0100}, {01004, 0177560}, // MOV #100,@#177560
                {01006, 01}, // WAIT
                {01010, 0776}, // BR 1006
                {02000, 0113700}, {02002, 0177562}, // MOVB @#177562,R0
                {02004, 0110037}, {02006, 0177566}, // MOVB R0,@#177566
                {02010, 0}, // HALT
                {060, 02000}, {062, 0}};
        for (const auto &[address, word] : program) {
            bus.write_word(address, word);
        }
        settle(board);
        QCOMPARE(bytes(session(board, "R6/1000\r1000G")), QByteArray("R6/000000 1000\r\n@1000G"));
        QVERIFY(board.machine().running() && board.idle());
        QCOMPARE(bytes(session(board, "x")), QByteArray("x 002012\r\n@"));
    }

    // At 9600 baud a character takes 1.04 ms each way: the echo of a key is in
    // two character times after the key was written.
    void paced_line()
    {
        sim::BoardOptions options = unpaced(config_1);
        options.paced = true;
        sim::BoardDriver board(options);
        board.run_until_idle(100 * ms);
        QCOMPARE(bytes(board.take_output()), QByteArray(" 000000\r\n@"));
        board.host_write("1");
        board.run_for(2 * ms);
        QCOMPARE(bytes(board.take_output()), QByteArray());
        board.run_for(ms / 10);
        QCOMPARE(bytes(board.take_output()), QByteArray("1"));

        // A setpoint half: the "P" on its way to the board, then its echo,
        // 16 bytes and the halt message at the line's pace, plus the few
        // instructions per byte between READY and the next write.
        const std::string keys = r1_cmd(0173000) + r4_cmd(0173020) + dump_prog();
        type_slowly(board, keys.substr(0, keys.size() - 1));
        board.host_write("P");
        const std::uint64_t start = board.now();
        board.run_until_idle(60'000 * ms);
        const std::string answer = board.take_output();
        QCOMPARE(after_marker(answer).size(), std::size_t(26));
        const double millis = static_cast<double>(board.now() - start) / 1e6;
        QVERIFY2(millis > 28 * 1.0416 && millis < 28 * 1.0416 + 1.5, qPrintable(QString::number(millis)));
    }

    // The console reads no key while it prints: one key waits in rbuf, the next
    // one overwrites it and is counted.
    void overrun_is_counted()
    {
        sim::BoardOptions options = unpaced(config_1);
        options.paced = true;
        sim::BoardDriver board(options);
        board.run_until_idle(100 * ms);
        board.take_output();
        board.host_write("1000/");
        board.run_until_idle(100 * ms);
        QCOMPARE(bytes(board.take_output()), QByteArray("1000/000000 "));
        QCOMPARE(board.overruns(), std::uint64_t{0});
        // "/" opens the word and prints it for 8 character times; "2" and "3" come meanwhile.
        board.host_write("1002/23");
        board.run_until_idle(100 * ms);
        QCOMPARE(bytes(board.take_output()), QByteArray("1002/000000 3"));
        QCOMPARE(board.overruns(), std::uint64_t{1});
    }

    void faulted_runs_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("chip");
        QTest::addColumn<QList<int>>("damaged"); // which of the three reads come damaged
        QTest::newRow("every run") << 0 << -1 << QList<int>{0, 1, 2};
        QTest::newRow("the second run") << 2 << -1 << QList<int>{1};
        QTest::newRow("runs of chip 1") << 0 << 1 << QList<int>{0, 2};
        QTest::newRow("the second run, if of chip 1") << 2 << 1 << QList<int>{};
        QTest::newRow("the third run, of chip 1") << 3 << 1 << QList<int>{2};
    }
    // Bank 3 (chip 1), bank 4 (chip 2), bank 3 again: flips only where asked.
    void faulted_runs()
    {
        QFETCH(int, run);
        QFETCH(int, chip);
        QFETCH(QList<int>, damaged);
        sim::BoardOptions options = unpaced(config_1);
        options.contents.rom = patterned_rom();
        options.faults.flip_fraction = 0.01;
        options.faults.run = static_cast<std::uint32_t>(run);
        options.faults.chip = chip;
        sim::BoardDriver board(options);
        const int banks[] = {3, 4, 3};
        for (int i = 0; i < 3; ++i) {
            const std::string data = after_marker(session(board, read_bank(banks[i], 0)));
            const std::string clean = chip_bytes(options, banks[i] - 2) + " 000230\r\n@";
            QCOMPARE(data != clean, damaged.contains(i));
        }
        QCOMPARE(board.machine().runs(), 3u);
        QCOMPARE(board.machine().run_chip(2), 2);
    }

    // The console's "P" never reaches the host; what the program sends does.
    void lost_marker()
    {
        sim::BoardOptions options = unpaced(config_1);
        options.contents.rom = patterned_rom();
        options.faults.no_marker = true;
        sim::BoardDriver board(options);
        const std::string answer = session(board, read_bank(3, 0));
        QVERIFY(answer.ends_with("R7/000000 200\r\n@" + chip_bytes(options, 1) + " 000230\r\n@"));
    }

    // Keys typed by the host that the console never gets, or gets changed: the echo shows what
    // it got, and the page register or the setpoint what it did with it.
    void key_faults_data()
    {
        using Keys = std::vector<sim::KeyFault>;
        QTest::addColumn<Keys>("faults");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("the digit of the second page command lost")
            << Keys{{"177772/", 2, 1, std::nullopt}} << QByteArray("177772/1\r177772/2\r177772/")
            << QByteArray("177772/000000 1\r\n@177772/000001 \r\n@177772/000001 ");
        QTest::newRow("a setpoint digit changed")
            << Keys{{"173012/", 1, 3, '7'}} << QByteArray("173012/123456\r173012/")
            << QByteArray("173012/000000 127456\r\n@173012/127456 ");
        QTest::newRow("counted from power-up")
            << Keys{{"", 1, 2, std::nullopt}} << QByteArray("1000/") << QByteArray("100/000000 ");
        QTest::newRow("bit 7 of the typed text ignored")
            << Keys{{"\r177772/", 1, 1, std::nullopt}}
            << QByteArray("\x8D"
                          "177772/5\x8D"
                          "177772/")
            << QByteArray("\r\n@177772/000000 \r\n@177772/000000 ");
        QTest::newRow("a CR changed to LF") << Keys{{"1000/", 1, 2, '\n'}} << QByteArray("1000/5\r1000/")
                                            << QByteArray("1000/000000 5\n\r001002/000000 1000/000005 ");
        QTest::newRow("two faults, each once")
            << Keys{{"/", 1, 1, std::nullopt}, {"/", 3, 1, 'X'}}
            << QByteArray("1000/17\r1000/27\r1000/37\r1000/")
            << QByteArray("1000/000000 7\r\n@1000/000007 27\r\n@1000/000027 7\r\n@1000/000007 ");
        QTest::newRow("a text never typed") << Keys{{"177770/", 1, 1, std::nullopt}} << QByteArray("1000/1\r")
                                            << QByteArray("1000/000000 1\r\n@");
    }
    void key_faults()
    {
        using Keys = std::vector<sim::KeyFault>;
        QFETCH(Keys, faults);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, answer);
        sim::BoardOptions options = unpaced(config_1);
        options.faults.keys = faults;
        sim::BoardDriver board(options);
        settle(board);
        QCOMPARE(bytes(session(board, typed.toStdString())), answer);
        // The record of what the host typed is the line's, not the console's.
        QCOMPARE(bytes(board.host_input().last), typed);
        QCOMPARE(board.host_input().count, std::uint64_t(typed.size()));
    }

    // A key that mutes the board: the console still takes it and every key after
    // it, and deposits the word they make; nothing more is heard from the board.
    void a_key_that_mutes_the_board()
    {
        sim::BoardOptions options = unpaced(config_1);
        options.faults.keys = {{"173012/", 1, 3, std::nullopt, true}};
        sim::BoardDriver board(options);
        settle(board);
        QCOMPARE(bytes(session(board, "173012/12")), QByteArray("173012/000000 12"));
        QCOMPARE(bytes(session(board, "3456\r173012/")), QByteArray());
        std::uint16_t word = 0;
        QVERIFY(board.machine().board().read_word(0173012, word));
        QCOMPARE(word, 0123456);
    }

    // A host that types for hours: every byte counted, only the newest kept.
    void host_input_keeps_the_newest_bytes()
    {
        sim::BoardDriver board(unpaced(config_1));
        std::string typed(sim::host_input_kept + 3, 'A');
        typed.replace(0, 3, "XYZ");
        typed.back() = 'B';
        board.host_write(typed);
        QCOMPARE(board.host_input().count, std::uint64_t(typed.size()));
        QCOMPARE(board.host_input().last, typed.substr(3));
    }

    // Bytes of a program's output sent as 0x00 or twice, in the runs asked for: bank 3 (chip 1)
    // read twice. The halt message after the data stays as it is.
    void output_stretch_faults_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("zeroed_at");
        QTest::addColumn<int>("zeroed");
        QTest::addColumn<int>("doubled_at");
        QTest::addColumn<int>("doubled");
        QTest::newRow("64 zeros in the second run") << 2 << 4096 << 64 << 0 << 0;
        QTest::newRow("zeros from the first byte, every run") << 0 << 0 << 3 << 0 << 0;
        QTest::newRow("zeros over the last bytes only") << 1 << 8190 << 100 << 0 << 0;
        QTest::newRow("three bytes doubled") << 1 << 0 << 0 << 100 << 3;
        QTest::newRow("the last byte doubled") << 2 << 0 << 0 << 8191 << 5;
        QTest::newRow("zeros, one of them doubled") << 2 << 10 << 2 << 11 << 1;
    }
    void output_stretch_faults()
    {
        QFETCH(int, run);
        QFETCH(int, zeroed_at);
        QFETCH(int, zeroed);
        QFETCH(int, doubled_at);
        QFETCH(int, doubled);
        sim::BoardOptions options = unpaced(config_1);
        options.contents.rom = patterned_rom();
        options.faults.run = static_cast<std::uint32_t>(run);
        options.faults.zeroed = {static_cast<std::uint64_t>(zeroed_at), static_cast<std::uint64_t>(zeroed)};
        options.faults.doubled
            = {static_cast<std::uint64_t>(doubled_at), static_cast<std::uint64_t>(doubled)};
        sim::BoardDriver board(options);
        const std::string clean = chip_bytes(options, 1);
        for (int r = 1; r <= 2; ++r) {
            std::string expected;
            for (int i = 0; i < 8192; ++i) {
                const bool faulted = run == 0 || run == r;
                const char byte = faulted && i >= zeroed_at && i < zeroed_at + zeroed ? '\0' : clean[i];
                expected += std::string(faulted && i >= doubled_at && i < doubled_at + doubled ? 2 : 1, byte);
            }
            const std::string data = after_marker(session(board, read_bank(3, 0)));
            QCOMPARE(bytes(data), bytes(expected + " 000230\r\n@"));
        }
    }

    void line_faults_data()
    {
        QTest::addColumn<qint64>("silent_after");
        QTest::addColumn<double>("flip");
        QTest::addColumn<double>("drop");
        QTest::newRow("silent mid-chip") << qint64(3000) << 0.0 << 0.0;
        QTest::newRow("noise") << qint64(-1) << 0.01 << 0.0;
        QTest::newRow("lost bytes") << qint64(-1) << 0.0 << 0.01;
    }
    void line_faults()
    {
        QFETCH(qint64, silent_after);
        QFETCH(double, flip);
        QFETCH(double, drop);
        sim::BoardOptions options = unpaced(config_1);
        options.contents.rom = patterned_rom();
        options.faults = {silent_after, flip, drop, 7};
        const std::string clean = chip_bytes(options, 1) + " 000230\r\n@";

        sim::BoardDriver board(options);
        const std::string data = after_marker(session(board, read_bank(3, 0)));
        sim::BoardDriver again(options);
        QCOMPARE(
            bytes(after_marker(session(again, read_bank(3, 0)))), bytes(data)); // the same for the same seed

        if (silent_after >= 0) {
            QCOMPARE(bytes(data), bytes(clean.substr(0, 3000)));
            QCOMPARE(bytes(session(board, "\r")), QByteArray()); // and stays silent
        } else if (flip > 0) {
            QCOMPARE(data.size(), clean.size());
            int differ = 0;
            for (std::size_t i = 0; i < 8192; ++i) {
                differ += data[i] != clean[i];
            }
            QVERIFY2(differ > 40 && differ < 140, qPrintable(QString::number(differ)));
            QCOMPARE(
                bytes(data.substr(8192)), QByteArray(" 000230\r\n@")); // the console's own bytes are clean
        } else {
            QVERIFY2(data.size() < clean.size() - 40 && data.size() > clean.size() - 140,
                qPrintable(QString::number(data.size())));
            QVERIFY(QByteArray::fromStdString(data).endsWith(" 000230\r\n@"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSimBoard)
#include "tst_sim_board.moc"
