// "Сверить с образом…" on the engine against the simulated board at 9600 baud in simulated time,
// in configuration "13" and in all three console dialects: a board that matches its image is
// confirmed by the board's CRCs alone; a chip that lost three bits and a chip swapped for another
// are the two read in full, with their differences; a trailer damaged on the line is run again
// and never taken for a difference; "Прервать" leaves the console at its prompt; and the board's
// RAM outside the program's area is as it was.
#include "check_fixtures.h"
#include "device/octal_word.h"
#include "odt/check_report.h"
#include "odt/transfer_engine.h"
#include "sim/rom_source.h"
#include "tst_odt_board.h"
#include "typed_link.h"
#include "virtual_line.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using odt_test::ViewRecorder;
using State = odt::PartFinding::State;

Q_DECLARE_METATYPE(sim::Dialect)
Q_DECLARE_METATYPE(sim::FaultOptions)

namespace {

constexpr int config_13 = odt_test::config_13;
// Configuration "13": chip 4 is seen through bank 5 page 1, chip 11 through bank 6 page 2.
constexpr int faded_chip = 4;
constexpr int swapped_chip = 11;
constexpr int swapped_from = 12;

struct CheckRig {
    sim::BoardContents image_contents = sim::synthetic_contents(config_13);
    sim::BoardContents board_contents = image_contents;
    std::unique_ptr<sim::BoardDriver> board;
    std::unique_ptr<virtual_line::Line> line;
    std::unique_ptr<TypedLink> link;
    ViewRecorder view;
    std::unique_ptr<device::DeviceStore> store = std::make_unique<device::DeviceStore>();
    std::unique_ptr<odt::TransferEngine> engine;
    std::vector<std::uint8_t> ram_before;

    // The board switched on with what board_contents holds by then.
    void switch_on(sim::Dialect dialect, const sim::FaultOptions &faults = {})
    {
        sim::BoardOptions options;
        options.contents = board_contents;
        options.dialect = dialect;
        options.faults = faults;
        board = std::make_unique<sim::BoardDriver>(options);
        board->run_until_idle(1'000'000'000);
        board->take_output();
        ram_before = board->machine().board().ram();
        line = std::make_unique<virtual_line::Line>(*board, 0);
        link = std::make_unique<TypedLink>(*line, TypedLink::Kept::seven_bits);
        engine = std::make_unique<odt::TransferEngine>(*link, view, *store);
        engine->select_configuration(config_13);
    }

    bool check()
    {
        return engine->start_board_check(check_fixtures::image_of(image_contents, config_13)).isEmpty()
            && virtual_line::run_until(*engine, *line, [&] { return engine->idle(); });
    }

    // The chips read in full, by the captures of a whole bank and its trailer.
    QStringList full_reads() const
    {
        return view.captures.filter(QRegularExpression(QStringLiteral("^8200 ")));
    }
    const odt::PartFinding &finding(int chip) const { return engine->board_check().chip(chip); }
    QString report() const { return odt::format_check_report({}, engine->board_check(), *store); }
};

// The offsets of the first byte that is not 0 at or after each of `from`.
std::vector<int> nonzero_bytes(std::span<const std::uint8_t> chip, const std::vector<int> &from)
{
    std::vector<int> offsets;
    for (int offset : from) {
        while (chip[static_cast<std::size_t>(offset)] == 0)
            ++offset;
        offsets.push_back(offset);
    }
    return offsets;
}

// The RAM of the board outside the program's area and stack, 000200-000701, is as it was.
bool ram_untouched_outside_the_program(const CheckRig &rig)
{
    const std::vector<std::uint8_t> &now = rig.board->machine().board().ram();
    for (std::size_t at = 0; at < now.size(); ++at) {
        if ((at < 0200 || at > 0701) && now[at] != rig.ram_before[at])
            return false;
    }
    return true;
}

void add_dialect_rows(const char *name)
{
    for (const auto &[tag, dialect] : {std::pair{"055", sim::Dialect::rom055},
             std::pair{"279", sim::Dialect::rom279}, std::pair{"LSI-11", sim::Dialect::lsi11}})
        QTest::addRow("%s%s", tag, name) << dialect;
}

} // namespace

class tst_transfer_check : public QObject {
    Q_OBJECT
private slots:
    void a_matching_board_is_confirmed_by_its_crcs_data();
    void a_matching_board_is_confirmed_by_its_crcs();
    void faded_bits_and_a_swapped_chip_are_read_in_full_data();
    void faded_bits_and_a_swapped_chip_are_read_in_full();
    void a_trailer_damaged_on_the_line_is_run_again_data();
    void a_trailer_damaged_on_the_line_is_run_again();
    void setpoints_that_differ_are_read_and_named();
    void cancel_leaves_the_console_at_its_prompt_data();
    void cancel_leaves_the_console_at_its_prompt();
    void refused_with_an_image_of_another_configuration();
};

void tst_transfer_check::a_matching_board_is_confirmed_by_its_crcs_data()
{
    QTest::addColumn<sim::Dialect>("dialect");
    add_dialect_rows("");
}

void tst_transfer_check::a_matching_board_is_confirmed_by_its_crcs()
{
    QFETCH(sim::Dialect, dialect);
    CheckRig rig;
    rig.switch_on(dialect);
    QVERIFY(rig.check());
    QVERIFY(rig.engine->board_check().complete());
    QVERIFY(odt::board_matches(rig.engine->board_check()));
    QCOMPARE(rig.full_reads(), QStringList());
    QCOMPARE(rig.view.captures.size(), 17); // a trailer for each chip and one for the setpoint block
    for (const std::int32_t tag : rig.engine->board_check().cells()) {
        const int chip = device::tag_chip(tag);
        QCOMPARE(rig.finding(chip).state, State::matches);
        QCOMPARE(rig.finding(chip).crcs.size(), std::size_t{1});
        QCOMPARE(rig.store->rom_image_check[chip].match, device::ImageMatch::matches);
        QCOMPARE(rig.store->rom_loaded[chip], std::uint8_t{0}); // proven, not read
        QCOMPARE(rig.store->rom_checksum[chip],
            device::bank_checksum(check_fixtures::chip_bytes(rig.board_contents, chip)));
    }
    QCOMPARE(rig.engine->board_check().setpoints().state, State::matches);
    QCOMPARE(rig.view.panel1, QStringLiteral("Сверено: 17, совпадает: 17"));
    QCOMPARE(rig.view.boxes, QStringList());
    // The program deposited once, in check mode; no mode typed again.
    QCOMPARE(rig.link->typed.count("\r200/"), 1);
    QCOMPARE(rig.link->typed.count("R3/"), 1);
    QVERIFY(ram_untouched_outside_the_program(rig));
    QCOMPARE(rig.board->machine().board().setpoint_writes(), std::uint64_t{0});
    QCOMPARE(rig.board->overruns(), std::uint64_t{0});
    QVERIFY(rig.report().contains(QStringLiteral("Итог: плата совпадает с образом\n")));
}

void tst_transfer_check::faded_bits_and_a_swapped_chip_are_read_in_full_data()
{
    QTest::addColumn<sim::Dialect>("dialect");
    add_dialect_rows("");
}

void tst_transfer_check::faded_bits_and_a_swapped_chip_are_read_in_full()
{
    QFETCH(sim::Dialect, dialect);
    CheckRig rig;
    const std::vector<int> faded
        = nonzero_bytes(check_fixtures::chip_bytes(rig.board_contents, faded_chip), {0x0101, 0x0A30, 0x1F7F});
    check_fixtures::fade_bits(rig.board_contents, faded_chip, faded);
    check_fixtures::swap_in(rig.board_contents, swapped_chip, swapped_from);
    rig.switch_on(dialect);
    QVERIFY(rig.check());
    QVERIFY(rig.engine->board_check().complete());
    QVERIFY(!odt::board_matches(rig.engine->board_check()));
    QCOMPARE(rig.full_reads(),
        QStringList({QStringLiteral("8200 банк 5, страница 1"), QStringLiteral("8200 банк 6, страница 2")}));
    for (const std::int32_t tag : rig.engine->board_check().cells()) {
        const int chip = device::tag_chip(tag);
        const bool altered = chip == faded_chip || chip == swapped_chip;
        QCOMPARE(rig.finding(chip).state, altered ? State::differs : State::matches);
        QCOMPARE(rig.finding(chip).read, altered);
        QCOMPARE(rig.store->rom_image_check[chip].match,
            altered ? device::ImageMatch::differs : device::ImageMatch::matches);
    }
    for (const int chip : {faded_chip, swapped_chip}) {
        // The board stood by its CRC twice before the read; what was read is the board's chip.
        QCOMPARE(rig.finding(chip).crcs.size(), std::size_t{2});
        QVERIFY(!rig.finding(chip).line_fault);
        QCOMPARE(rig.store->rom_check[chip], device::Check::verified);
        QVERIFY(
            std::ranges::equal(rig.store->chip(chip), check_fixtures::chip_bytes(rig.board_contents, chip)));
    }

    const QString report = rig.report();
    const auto word = [](int offset) {
        return device::octal_word_text(static_cast<std::uint16_t>(device::bank_window(5) + (offset & ~1)));
    };
    QVERIFY2(report.contains(
                 QStringLiteral("Микросхема 4, банк 5, страница 1: отличается от образа: 3 байта в 3 "
                                "участках; похоже на стёртые биты (3 бита, все 1 → 0)\n    участки: %1, "
                                "%2, %3\n")
                     .arg(word(faded[0]), word(faded[1]), word(faded[2]))),
        qPrintable(report));
    const int swapped_bytes
        = check_fixtures::differing_bytes(rig.image_contents, rig.board_contents, swapped_chip);
    QVERIFY(swapped_bytes > 1000);
    QVERIFY2(
        report.contains(QStringLiteral("Микросхема 11, банк 6, страница 2: отличается от образа: %1 байт")
                            .arg(swapped_bytes)),
        qPrintable(report));
    // Another chip's firmware changes whole bytes and words: no faded bits.
    const QString swapped_line = report.split(u'\n').filter(QStringLiteral("Микросхема 11,")).value(0);
    QVERIFY2(!swapped_line.contains(QStringLiteral("стёртые")), qPrintable(swapped_line));
    QVERIFY(report.contains(QStringLiteral("Итог: плата отличается от образа\n")));
    QVERIFY(
        report.contains(QStringLiteral("Совпадают: 15, отличаются: 2, не сверено: 0; сбоев на линии: 0\n")));
    QCOMPARE(rig.view.boxes, QStringList());
    QVERIFY(ram_untouched_outside_the_program(rig));
}

void tst_transfer_check::a_trailer_damaged_on_the_line_is_run_again_data()
{
    QTest::addColumn<sim::Dialect>("dialect");
    QTest::addColumn<sim::FaultOptions>("faults");
    QTest::addColumn<bool>("crc_damaged"); // else the window it names: an attempt typed anew
    // Run 3 is the check of the third ROM chip, chip 2.
    sim::FaultOptions crc_zeroed;
    crc_zeroed.run = 3;
    crc_zeroed.zeroed = {0, 2};
    sim::FaultOptions window_zeroed;
    window_zeroed.run = 3;
    window_zeroed.zeroed = {2, 2};
    sim::FaultOptions all_flipped;
    all_flipped.run = 3;
    all_flipped.flip_fraction = 1;
    for (const auto &[tag, dialect] : {std::pair{"055", sim::Dialect::rom055},
             std::pair{"279", sim::Dialect::rom279}, std::pair{"LSI-11", sim::Dialect::lsi11}}) {
        QTest::addRow("%s, the CRC zeroed", tag) << dialect << crc_zeroed << true;
        QTest::addRow("%s, R1 zeroed", tag) << dialect << window_zeroed << false;
        QTest::addRow("%s, every byte a bit flipped", tag) << dialect << all_flipped << false;
    }
}

void tst_transfer_check::a_trailer_damaged_on_the_line_is_run_again()
{
    QFETCH(sim::Dialect, dialect);
    QFETCH(sim::FaultOptions, faults);
    QFETCH(bool, crc_damaged);
    CheckRig rig;
    rig.switch_on(dialect, faults);
    QVERIFY(rig.check());
    QVERIFY(odt::board_matches(rig.engine->board_check()));
    QCOMPARE(rig.full_reads(), QStringList());
    const odt::PartFinding &damaged = rig.finding(2);
    QCOMPARE(damaged.state, State::matches);
    QCOMPARE(damaged.line_fault, crc_damaged);
    QCOMPARE(damaged.crcs.size(), std::size_t{crc_damaged ? 2u : 1u});
    // A wrong window is a failed attempt: the program deposited anew. A wrong CRC is not: "P" again.
    QCOMPARE(rig.link->typed.count("\r200/"), crc_damaged ? 1 : 2);
    QCOMPARE(rig.view.captures.size(), 18);
    for (const std::int32_t tag : rig.engine->board_check().cells())
        QVERIFY(!rig.finding(device::tag_chip(tag)).line_fault || device::tag_chip(tag) == 2);
    if (crc_damaged)
        QVERIFY(rig.report().contains(
            QStringLiteral("Микросхема 2, банк 4, страница 0: совпадает с образом; сбой на линии: CRC пришла "
                           "повреждённой, повторная сошлась\n")));
    QVERIFY(rig.report().contains(QStringLiteral("Итог: плата совпадает с образом\n")));
}

// Two words of the block changed on the board: the block is read in its halves and the two named.
void tst_transfer_check::setpoints_that_differ_are_read_and_named()
{
    CheckRig rig;
    rig.board_contents.setpoints[3] ^= 0100;
    rig.board_contents.setpoints[12] = 0177777;
    rig.switch_on(sim::Dialect::rom055);
    QVERIFY(rig.check());
    QCOMPARE(rig.full_reads(), QStringList());
    QCOMPARE(rig.view.captures.filter(QStringLiteral(" уставки ")),
        QStringList({QStringLiteral("8 уставки 173000-173036"), QStringLiteral("8 уставки 173000-173036"),
            QStringLiteral("24 уставки 173000-173016"), QStringLiteral("24 уставки 173020-173036")}));
    QCOMPARE(rig.engine->board_check().setpoints().state, State::differs);
    const QString report = rig.report();
    const auto word = [&](const sim::BoardContents &contents, int k) {
        return device::octal_word_text(contents.setpoints[static_cast<std::size_t>(k)]);
    };
    QVERIFY2(report.contains(QStringLiteral("Блок уставок 173000-173036: отличается от образа: 2 слова\n"
                                            "    173006: в образе %1, на плате %2\n"
                                            "    173030: в образе %3, на плате 177777\n")
                                 .arg(word(rig.image_contents, 3), word(rig.board_contents, 3),
                                     word(rig.image_contents, 12))),
        qPrintable(report));
    QCOMPARE(rig.board->machine().board().setpoint_writes(), std::uint64_t{0});
}

void tst_transfer_check::cancel_leaves_the_console_at_its_prompt_data()
{
    QTest::addColumn<sim::Dialect>("dialect");
    QTest::addColumn<bool>("summing"); // else in the middle of the deposit's second word
    for (const auto &[tag, dialect] : {std::pair{"055", sim::Dialect::rom055},
             std::pair{"279", sim::Dialect::rom279}, std::pair{"LSI-11", sim::Dialect::lsi11}}) {
        QTest::addRow("%s, while the board sums a chip", tag) << dialect << true;
        QTest::addRow("%s, in the middle of a word", tag) << dialect << false;
    }
}

// After "Прервать" and the board's last bytes, a CR is answered with the console's prompt, and
// nothing a step left half typed is deposited by it.
void tst_transfer_check::cancel_leaves_the_console_at_its_prompt()
{
    QFETCH(sim::Dialect, dialect);
    QFETCH(bool, summing);
    CheckRig rig;
    rig.switch_on(dialect);
    QCOMPARE(
        rig.engine->start_board_check(check_fixtures::image_of(rig.image_contents, config_13)), QString());
    const auto at_the_point = [&] {
        if (summing)
            return rig.engine->target() == odt::TransferEngine::Target::check_chip && rig.engine->slot() > 8
                && rig.engine->receive() == odt::TransferEngine::Receive::capturing;
        return rig.link->typed.endsWith("\n127");
    };
    QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, at_the_point));
    rig.engine->cancel();
    QVERIFY(virtual_line::run_until(
        *rig.engine, *rig.line, [&] { return rig.engine->idle() && !rig.engine->draining(); }));
    QVERIFY(!rig.engine->board_check().complete());
    rig.view.screen.clear();
    rig.link->write_byte(0x8D);
    QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, [&] { return rig.view.screen.endsWith('@'); }));
    QCOMPARE(rig.view.boxes, QStringList());
    QVERIFY(ram_untouched_outside_the_program(rig));
    // Whatever the program area holds now, a check from the start deposits it anew and agrees.
    QVERIFY(rig.check());
    QVERIFY(odt::board_matches(rig.engine->board_check()));
}

void tst_transfer_check::refused_with_an_image_of_another_configuration()
{
    CheckRig rig;
    rig.switch_on(sim::Dialect::rom055);
    QCOMPARE(rig.engine->start_board_check(check_fixtures::image_of(rig.image_contents, 15)),
        QStringLiteral("Образ снят с конфигурации \"16\", а выбрана \"13\"."));
    QVERIFY(rig.engine->idle());
    QCOMPARE(rig.link->typed, QByteArray());
}

QTEST_GUILESS_MAIN(tst_transfer_check)
#include "tst_transfer_check.moc"
