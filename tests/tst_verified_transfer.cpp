// Verified reads in the engine: the verified dump program's keystrokes, typed
// as soon as the board has answered the last one; the board's sum after the
// data, compared with the host's checksum; a chip or setpoint half read again
// when the two differ, given up as failed after three reads or as many as set; and what a run
// leaves in the store and on the status bar. The board is the scripted console
// of tst_odt_board.h, and the engine is stepped as the window steps it.
// (tst_verified_faults: the same on the simulated board, with line faults.)
#include "device/octal_word.h"
#include "odt/board_crc.h"
#include "odt/transfer_engine.h"
#include "tst_odt_board.h"

#include <QRandomGenerator>
#include <QTest>

using namespace odt_test;
using device::Check;
using device::ReadState;
using odt::OdtScripts;

namespace {

constexpr std::int32_t bank3_page0 = device::cell_tag(1, 3, 0); // chip 1 in configuration "1"

QByteArray wire_of(const char16_t *script)
{
    QByteArray bytes;
    for (; *script != u'\0'; ++script)
        bytes.append(static_cast<char>(odt::script_byte(*script)));
    return bytes;
}

QByteArray octal(int value)
{
    return QByteArray::number(value, 8);
}

// The keystrokes that deposit the verified program from the console's prompt:
// "200/", each word without leading zeros closed by LF, the last by CR, the
// mode (the data sent) and the PC.
QByteArray deposit_keys()
{
    QByteArray keys = "\x8D"
                      "200/";
    for (std::size_t i = 0; i < odt::board_program_words.size(); ++i)
        keys
            += octal(odt::board_program_words[i]) + (i + 1 < odt::board_program_words.size() ? "\n" : "\x8D");
    return keys + "R3/177777\x8DR7/202\x8D";
}

// R1, R4 and R5 for bank `bank`, each closed by CR, then its page and "P".
QByteArray window_keys(int bank, int page)
{
    const QByteArray page_register = bank <= 4 ? "177772" : "177770";
    return "R1/" + octal(bank * 020000) + "\x8DR4/" + octal((bank + 1) * 020000) + "\x8DR5/" + page_register
        + "\x8D" + page_register + "/" + octal(page) + "\x8DP";
}

// R1, R4 and R5 for a setpoint half, the program's own address in R5 since a
// half has no page register, then "P".
QByteArray setpoint_window_keys(bool low)
{
    return "R1/" + octal(low ? 0173000 : 0173020) + "\x8DR4/" + octal(low ? 0173020 : 0173040) + "\x8DR5/"
        + octal(odt::program_origin) + "\x8DP";
}

// The engine in the verified mode, on a board that answers "/" and LF with the
// location they open, as the console does.
struct VerifiedRig : Rig {
    explicit VerifiedRig(int configuration = config_1)
        : Rig(configuration)
    {
        board.prints_locations = true;
        engine.set_verified(true);
    }

    // Steps until the transfer is over and the board has said all.
    bool finish()
    {
        return step_until([&] { return engine.idle() && board.out.empty(); }) > 0;
    }
};

std::uint16_t crc_of(const QByteArray &bytes)
{
    return odt::crc16_t10dif(
        {reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
}

// What the check says of `sent` arriving with the first byte's low bit flipped.
QString flipped_fault(const QByteArray &sent)
{
    QByteArray came = sent;
    came[0] = static_cast<char>(came[0] ^ 1);
    return QStringLiteral("CRC платы %1, принятых байтов %2")
        .arg(device::octal_word_text(crc_of(sent)), device::octal_word_text(crc_of(came)));
}

QByteArray setpoint_bytes(bool low)
{
    QByteArray bytes;
    for (int addr = low ? 0173000 : 0173020; addr < (low ? 0173020 : 0173040); ++addr)
        bytes.append(static_cast<char>(board_memory(addr, 0)));
    return bytes;
}

} // namespace

class tst_verified_transfer : public QObject {
    Q_OBJECT
private slots:
    void bank_read_types_the_verified_program();
    void differing_sum_reads_the_chip_again_data();
    void differing_sum_reads_the_chip_again();
    void read_all_retypes_only_what_changed();
    void failed_chip_is_named_and_the_run_goes_on();
    void only_unverified_chips_are_read_again();
    void a_run_counts_its_setpoint_halves();
    void setpoint_halves_come_with_their_sum_data();
    void setpoint_halves_come_with_their_sum();
    void board_checksum_stays_at_the_tick_pace();
    void random_splits_give_the_same_result_data();
    void random_splits_give_the_same_result();
};

void tst_verified_transfer::bank_read_types_the_verified_program()
{
    VerifiedRig rig;
    rig.engine.start_bank_read(bank3_page0);
    QVERIFY(rig.view.wait_cursor);
    QVERIFY(rig.finish());

    QCOMPARE(rig.board.wire, deposit_keys() + window_keys(3, 0));
    QCOMPARE(rig.board.early_keys, 0);
    QCOMPARE(rig.chip_image(1), bank_bytes(3, 0));
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{1});
    QCOMPARE(rig.store->rom_checksum[1], device::bank_checksum(rig.store->chip(1)));
    QCOMPARE(rig.store->rom_check[1], Check::verified);
    QCOMPARE(rig.store->rom_board_crc[1], crc_of(bank_bytes(3, 0)));
    QCOMPARE(rig.view.map_redraws, 1);
    QVERIFY(rig.view.boxes.isEmpty());
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel1, QString("Банк 3 Страница 0"));
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
    // The sum is not data: after it the halt message, on the screen.
    QVERIFY(rig.view.screen.endsWith("177772/000000 0\r\n@P 000202\r\n@"));
    // On a board that answers at once, the typing takes a few ms a key, not the plain mode's 182 ticks.
    QVERIFY2(rig.now < std::chrono::seconds(1), qPrintable(QString::number(rig.now.count())));
}

void tst_verified_transfer::differing_sum_reads_the_chip_again_data()
{
    QTest::addColumn<int>("damaged_runs"); // the first n reads come damaged
    QTest::addColumn<int>("attempts"); // set before the read; 0: as the engine starts
    QTest::addColumn<int>("reads");
    QTest::addColumn<Check>("check");
    QTest::newRow("once") << 1 << 0 << 2 << Check::verified;
    QTest::newRow("twice") << 2 << 0 << 3 << Check::verified;
    QTest::newRow("three times") << 3 << 0 << 3 << Check::failed;
    QTest::newRow("once, one read set") << 1 << 1 << 1 << Check::failed;
    QTest::newRow("three times, five reads set") << 3 << 5 << 4 << Check::verified;
    QTest::newRow("five times, five reads set") << 5 << 5 << 5 << Check::failed;
}

// Each read again deposits the program anew; a chip still wrong after its last
// read is kept as read, red, with the board's sum beside the host's.
void tst_verified_transfer::differing_sum_reads_the_chip_again()
{
    QFETCH(int, damaged_runs);
    QFETCH(int, attempts);
    QFETCH(int, reads);
    QFETCH(Check, check);
    VerifiedRig rig;
    if (attempts > 0)
        rig.engine.set_attempts(attempts);
    rig.board.damaged_run = [&](int run) { return run <= damaged_runs; };
    rig.engine.start_bank_read(bank3_page0);
    QVERIFY(rig.finish());

    QCOMPARE(rig.board.runs, reads);
    QCOMPARE(rig.board.wire.count(deposit_keys()), reads);
    QCOMPARE(rig.board.early_keys, 0);
    QCOMPARE(rig.store->rom_check[1], check);
    QCOMPARE(rig.store->rom_board_crc[1], crc_of(bank_bytes(3, 0)));
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{1});
    QCOMPARE(rig.store->rom_checksum[1], device::bank_checksum(rig.store->chip(1)));
    // What the read report will say of it: every read counted, the time from the first to the end.
    QCOMPARE(rig.store->chip_state(1), check == Check::verified ? ReadState::verified : ReadState::failed);
    QCOMPARE(rig.store->chip_reads[1].attempts, reads);
    const std::optional<double> seconds = rig.store->chip_reads[1].seconds();
    QVERIFY(seconds && *seconds > 0 && *seconds <= std::chrono::duration<double>(rig.now).count());
    QCOMPARE(rig.view.map_redraws, 1);
    QVERIFY(!rig.view.wait_cursor);
    QByteArray expected = bank_bytes(3, 0);
    if (check == Check::failed) {
        expected[0] = static_cast<char>(expected[0] ^ 1);
        QCOMPARE(rig.view.boxes,
            QStringList{
                "Не проверено:\nБанк 3 Страница 0: " + flipped_fault(bank_bytes(3, 0)) + "|Ошибка проверки"});
    } else {
        QVERIFY(rig.view.boxes.isEmpty());
    }
    QCOMPARE(rig.chip_image(1), expected);
}

// Configuration "13": 16 chips over banks 2 to 6, eleven of them sharing a bank
// with the chip before. The program stays deposited and keeps R1 and R4, so a
// chip in the same bank costs its page and "P" only; and after a halt the board
// waits at its prompt, so the next chip's steps go without a CR before them.
// The two setpoint halves follow, each its window and "P".
void tst_verified_transfer::read_all_retypes_only_what_changed()
{
    VerifiedRig rig(config_13);
    rig.engine.start_read_all();
    QVERIFY(rig.finish());

    QCOMPARE(rig.board.wire.count(deposit_keys()), 1);
    QCOMPARE(rig.board.wire.count("R1/"), 5 + 2);
    QCOMPARE(rig.board.wire.count("\x8DR1/"), 1);
    QCOMPARE(rig.board.wire.count("\x8DR4/"), 5 + 2);
    QCOMPARE(rig.board.wire.count("P177770/"), 11);
    QCOMPARE(rig.board.wire.count("\x8D"
                                  "P"),
        16 + 2);
    QCOMPARE(rig.board.runs, 16 + 2);
    QCOMPARE(rig.board.wire.right(setpoint_window_keys(false).size()), setpoint_window_keys(false));
    // The scripted board shows 173000 through the page of banks 5 and 6, as its register was left.
    for (int k = 0; k < device::setpoint_words; ++k)
        QCOMPARE(int(rig.store->setpoint_word(k)),
            board_memory(0173000 + 2 * k, rig.board.page_hi)
                | board_memory(0173001 + 2 * k, rig.board.page_hi) << 8);
    QCOMPARE(rig.store->setpoint_check, (std::array{Check::verified, Check::verified}));
    QCOMPARE(rig.board.early_keys, 0);
    for (int slot = device::first_tagged_slot(rig.engine.cell_tags(), 0); slot >= 0;
         slot = device::first_tagged_slot(rig.engine.cell_tags(), slot + 1)) {
        const int chip = device::tag_chip(rig.engine.cell_tags()[slot]);
        QCOMPARE(rig.chip_image(chip), bank_bytes(slot / 8, slot % 8));
        QCOMPARE(rig.store->rom_check[chip], Check::verified);
    }
    QCOMPARE(rig.view.panel1, QString("Прочитано: 16, проверено: 16"));
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
    QVERIFY(rig.view.boxes.isEmpty());
    QVERIFY(!rig.view.wait_cursor);
    QVERIFY(!rig.engine.partly_verified());
}

// Configuration "1": the third chip (bank 4) comes damaged on every read.
void tst_verified_transfer::failed_chip_is_named_and_the_run_goes_on()
{
    VerifiedRig rig;
    rig.board.damaged_run = [](int run) { return run >= 3 && run <= 5; };
    rig.engine.start_read_all();
    QVERIFY(rig.finish());

    // Six chips, the third read three times, and the two setpoint halves.
    QCOMPARE(rig.board.runs, 10);
    for (int chip = 0; chip < 6; ++chip)
        QCOMPARE(rig.store->rom_check[chip], chip == 2 ? Check::failed : Check::verified);
    QCOMPARE(rig.store->setpoint_check, (std::array{Check::verified, Check::verified}));
    QCOMPARE(rig.store->rom_loaded[2], std::uint8_t{1});
    QCOMPARE(rig.view.panel1, QString("Прочитано: 6, проверено: 5"));
    QCOMPARE(rig.view.boxes,
        QStringList{
            "Не проверено:\nБанк 4 Страница 0: " + flipped_fault(bank_bytes(4, 0)) + "|Ошибка проверки"});
    QCOMPARE(rig.view.map_redraws, 6);
    QVERIFY(rig.engine.partly_verified());
    QCOMPARE(rig.board.early_keys, 0);
}

void tst_verified_transfer::only_unverified_chips_are_read_again()
{
    VerifiedRig rig;
    rig.board.damaged_run = [](int run) { return run >= 3 && run <= 5; };
    rig.engine.start_read_all();
    QVERIFY(rig.finish());
    const QByteArray wire = rig.board.wire;
    rig.view.boxes.clear();

    rig.engine.start_read_all(true);
    QCOMPARE(rig.engine.slot(), device::slot_of(4, 0));
    QVERIFY(rig.finish());
    // A new operation deposits the program anew.
    QCOMPARE(rig.board.wire.mid(wire.size()), deposit_keys() + window_keys(4, 0));
    QCOMPARE(rig.store->rom_check[2], Check::verified);
    QCOMPARE(rig.chip_image(2), bank_bytes(4, 0));
    // The count is the configuration's, each chip once: the store has all six verified now.
    QCOMPARE(rig.view.panel1, QString("Прочитано: 6, проверено: 6"));
    QVERIFY(rig.view.boxes.isEmpty());
    QVERIFY(!rig.engine.partly_verified());
    // Nothing left to read: nothing happens.
    rig.engine.start_read_all(true);
    QVERIFY(rig.engine.idle());
    QVERIFY(!rig.view.wait_cursor);
}

// The progress goes up through the chips and on through the two halves, which
// weigh their 16 bytes, not a chip's 8192; the halves are said as the block.
// Asked not to, a run reads the chips alone.
void tst_verified_transfer::a_run_counts_its_setpoint_halves()
{
    VerifiedRig rig;
    rig.engine.start_read_all();
    QVERIFY(rig.finish());
    const QList<odt::TransferProgress> &reports = rig.view.progress_reports;
    int last = 0;
    int first_of_block = -1;
    for (const odt::TransferProgress &report : reports) {
        if (!report.running())
            continue;
        QCOMPARE(report.kind, odt::TransferProgress::Kind::run);
        QVERIFY2(report.percent >= last, qPrintable(QString::number(report.percent)));
        last = report.percent;
        if (report.setpoints && first_of_block < 0)
            first_of_block = report.percent;
        if (first_of_block >= 0)
            QVERIFY(report.setpoints);
    }
    QVERIFY2(first_of_block >= 95, qPrintable(QString::number(first_of_block)));
    QVERIFY(last >= 99);
    odt::TransferProgress block = reports.at(reports.size() - 2);
    block.time_left.reset();
    QCOMPARE(odt::progress_text(block), QStringLiteral("Блок уставок · %1 %").arg(block.percent));
    QCOMPARE(rig.store->setpoint_state(device::SetpointHalf::high), ReadState::verified);

    VerifiedRig chips_only;
    chips_only.engine.set_read_all_setpoints(false);
    chips_only.engine.start_read_all();
    QVERIFY(chips_only.finish());
    QCOMPARE(chips_only.board.runs, 6);
    QCOMPARE(chips_only.store->setpoint_state(device::SetpointHalf::low), ReadState::not_read);
}

void tst_verified_transfer::setpoint_halves_come_with_their_sum_data()
{
    QTest::addColumn<device::SetpointHalf>("half");
    QTest::addColumn<int>("damaged_runs");
    QTest::addColumn<Check>("check");
    QTest::newRow("low") << device::SetpointHalf::low << 0 << Check::verified;
    QTest::newRow("high, read again") << device::SetpointHalf::high << 1 << Check::verified;
    QTest::newRow("low, failed") << device::SetpointHalf::low << 3 << Check::failed;
}

void tst_verified_transfer::setpoint_halves_come_with_their_sum()
{
    QFETCH(device::SetpointHalf, half);
    QFETCH(int, damaged_runs);
    QFETCH(Check, check);
    VerifiedRig rig;
    rig.board.damaged_run = [&](int run) { return run <= damaged_runs; };
    rig.store->setpoint_block.fill(0xAB);
    rig.engine.start_setpoint_read(half);
    QVERIFY(rig.finish());

    const bool low = half == device::SetpointHalf::low;
    QCOMPARE(rig.store->setpoint_check[low ? 0 : 1], check);
    QCOMPARE(rig.store->setpoint_check[low ? 1 : 0], Check::unchecked);
    QCOMPARE(
        rig.store->setpoint_state(half), check == Check::verified ? ReadState::verified : ReadState::failed);
    QCOMPARE(
        rig.store->setpoint_reads[low ? 0 : 1].attempts, std::min(damaged_runs + 1, odt::verified_attempts));
    QCOMPARE(rig.store->setpoint_state(low ? device::SetpointHalf::high : device::SetpointHalf::low),
        ReadState::not_read);
    for (int k = 0; k < 16; ++k) {
        const bool read = low == (k < 8);
        int word = read ? board_memory(0173000 + 2 * k, 0) | board_memory(0173001 + 2 * k, 0) << 8 : 0xABAB;
        if (read && check == Check::failed && k == 0)
            word ^= 1;
        QCOMPARE(int(rig.store->setpoint_word(k)), word);
    }
    QCOMPARE(rig.view.setpoint_refreshes, 1);
    QCOMPARE(rig.board.early_keys, 0);
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel1, QString("(panel 1)"));
    const QString name = low ? QString("Блок уставок 173000-173016") : QString("Блок уставок 173020-173036");
    QCOMPARE(rig.view.boxes,
        check == Check::failed ? QStringList{"Не проверено:\n" + name + ": "
            + flipped_fault(setpoint_bytes(low)) + "|Ошибка проверки"}
                               : QStringList());
}

// "Расчитать контрольную сумму банка в ЧПУ" is the same in both ways: a keystroke a tick.
void tst_verified_transfer::board_checksum_stays_at_the_tick_pace()
{
    VerifiedRig rig;
    rig.engine.start_board_checksum(bank3_page0);
    QCOMPARE(rig.run_until([&] { return rig.idle(); }), 86);
    OdtScripts scripts;
    odt::set_bank_range(scripts, 3);
    QCOMPARE(rig.board.wire,
        wire_of(scripts.r1_cmd) + wire_of(scripts.r4_cmd) + wire_of(odt::set_page_select(scripts, 3, 0))
            + wire_of(OdtScripts::sum_prog) + wire_of(OdtScripts::show_r0_cmd));
}

void tst_verified_transfer::random_splits_give_the_same_result_data()
{
    QTest::addColumn<int>("damaged_runs");
    QTest::newRow("first read good") << 0;
    QTest::newRow("first read damaged") << 1;
}

// However the line splits and delays the board's answers (USB bursts with
// gaps of up to 16 ms among them), the same keys go out, never one before the
// answer to the last is in, and the same bytes land in the same places.
void tst_verified_transfer::random_splits_give_the_same_result()
{
    QFETCH(int, damaged_runs);
    struct Outcome {
        QByteArray wire, image, screen;
        QList<int> fields;
        bool operator==(const Outcome &) const = default;
    };
    const auto read = [&](std::function<int(Rig &)> plan) {
        VerifiedRig rig;
        rig.board.damaged_run = [&](int run) { return run <= damaged_runs; };
        rig.board.chunk = [&] { return plan(rig); };
        rig.engine.start_bank_read(bank3_page0);
        rig.finish();
        return Outcome{rig.board.wire, rig.chip_image(1), rig.view.screen,
            {rig.board.early_keys, int(rig.engine.receive()), rig.engine.captured(), rig.store->rom_loaded[1],
                rig.store->rom_checksum[1], int(rig.store->rom_check[1]), rig.store->rom_board_crc[1],
                rig.view.map_redraws, int(rig.view.boxes.size()), rig.view.wait_cursor}};
    };
    const Outcome reference = read([](Rig &rig) { return int(rig.board.out.size()); });
    QCOMPARE(reference.image, bank_bytes(3, 0));

    QRandomGenerator random(20261216);
    for (int round = 0; round < 40; ++round) {
        int gap = 0;
        const Outcome outcome = read([&](Rig &rig) {
            if (gap > 0) {
                --gap;
                return 0;
            }
            if (random.bounded(5) == 0)
                gap = int(random.bounded(17)); // an adapter's latency timer
            const int left = int(rig.board.out.size());
            switch (random.bounded(4)) {
            case 0:
                return 1;
            case 1:
                return left;
            default:
                return 1 + int(random.bounded(300));
            }
        });
        QVERIFY2(outcome == reference, qPrintable(QString("round %1").arg(round)));
    }
}

QTEST_GUILESS_MAIN(tst_verified_transfer)
#include "tst_verified_transfer.moc"
