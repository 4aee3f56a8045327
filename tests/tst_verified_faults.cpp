// Verified read-all runs through line faults: the real engine against the
// simulated board paced at 9600 baud, in simulated time, in all three console
// dialects. A page digit lost or changed on its way to the board, the "P" lost,
// a line break over an erased upper half, bytes doubled or lost in one run:
// the attempt that met the fault is read again, and in the end every chip is
// verified and holds the board's ROM to the byte. What a chip's read typed
// again shows in the keystrokes: an address retyped with all six digits.
#include "odt/transfer_engine.h"
#include "sim/rom_source.h"
#include "tst_odt_board.h"
#include "typed_link.h"
#include "virtual_line.h"

#include <QTest>

#include <memory>

using odt_test::ViewRecorder;

Q_DECLARE_METATYPE(sim::Dialect)
Q_DECLARE_METATYPE(sim::FaultOptions)

namespace {

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

struct BoardRig {
    sim::BoardContents contents;
    std::unique_ptr<sim::BoardDriver> board;
    std::unique_ptr<virtual_line::Line> line;
    std::unique_ptr<TypedLink> link;
    ViewRecorder view;
    std::unique_ptr<device::DeviceStore> store = std::make_unique<device::DeviceStore>();
    std::unique_ptr<odt::TransferEngine> engine;

    BoardRig(
        int configuration, bool erased_upper_halves, sim::Dialect dialect, const sim::FaultOptions &faults)
        : contents(sim::synthetic_contents(configuration))
    {
        if (erased_upper_halves)
            sim::erase_upper_halves(contents.rom);
        sim::BoardOptions options;
        options.contents = contents;
        options.dialect = dialect;
        options.faults = faults;
        board = std::make_unique<sim::BoardDriver>(options);
        board->run_until_idle(1'000'000'000);
        board->take_output();
        line = std::make_unique<virtual_line::Line>(*board, 0);
        link = std::make_unique<TypedLink>(*line, TypedLink::Kept::seven_bits);
        engine = std::make_unique<odt::TransferEngine>(*link, view, *store);
        engine->select_configuration(configuration);
        engine->set_verified(true);
    }

    std::span<const std::uint8_t> rom_chip(int chip) const
    {
        return std::span(contents.rom)
            .subspan(static_cast<std::size_t>(chip) * device::chip_size, device::chip_size);
    }
};

sim::FaultOptions key_fault(const char *after, int occurrence, int nth, std::optional<std::uint8_t> becomes)
{
    sim::FaultOptions faults;
    faults.keys = {{after, occurrence, nth, becomes}};
    return faults;
}

} // namespace

class tst_verified_faults : public QObject {
    Q_OBJECT
private slots:
    void every_chip_verified_in_the_end_data();
    void every_chip_verified_in_the_end();
};

void tst_verified_faults::every_chip_verified_in_the_end_data()
{
    QTest::addColumn<sim::Dialect>("dialect");
    QTest::addColumn<int>("configuration");
    QTest::addColumn<bool>("erased_upper_halves");
    QTest::addColumn<sim::FaultOptions>("faults");
    QTest::addColumn<QByteArray>("typed_again"); // seen in the keystrokes only if the fault was met
    sim::FaultOptions erased_break;
    erased_break.run = 2;
    erased_break.zeroed = {5000, 64};
    sim::FaultOptions doubled;
    doubled.run = 3;
    doubled.doubled = {100, 3};
    sim::FaultOptions dropped;
    dropped.run = 1;
    dropped.drop_fraction = 0.01;
    const struct {
        const char *name;
        int configuration;
        bool erased;
        sim::FaultOptions faults;
        QByteArray typed_again;
    } rows[] = {
        {"13, a page digit lost", odt_test::config_13, false, key_fault("177770/", 2, 1, std::nullopt),
            "177770/00000"},
        {"13, a page digit changed", odt_test::config_13, false, key_fault("177772/", 3, 1, '7'),
            "177772/00000"},
        {"13, the P lost", odt_test::config_13, false, key_fault("177772/0\r", 1, 1, std::nullopt), "\rPP"},
        {"1, 64 bytes of an erased upper half as 0x00", odt_test::config_1, true, erased_break, "\r200/"},
        {"1, three bytes doubled", odt_test::config_1, false, doubled, "\r200/"},
        {"1, bytes lost", odt_test::config_1, false, dropped, "\r200/"},
    };
    for (const auto &[tag, dialect] : {std::pair{"055", sim::Dialect::rom055},
             std::pair{"279", sim::Dialect::rom279}, std::pair{"LSI-11", sim::Dialect::lsi11}}) {
        for (const auto &row : rows)
            QTest::addRow("%s, %s", tag, row.name)
                << dialect << row.configuration << row.erased << row.faults << row.typed_again;
    }
}

void tst_verified_faults::every_chip_verified_in_the_end()
{
    QFETCH(sim::Dialect, dialect);
    QFETCH(int, configuration);
    QFETCH(bool, erased_upper_halves);
    QFETCH(sim::FaultOptions, faults);
    QFETCH(QByteArray, typed_again);
    BoardRig rig(configuration, erased_upper_halves, dialect, faults);
    QCOMPARE(rig.engine->start_read_all(), QString());
    QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, [&] { return rig.engine->idle(); }));

    int chips = 0;
    for (const std::int32_t tag : rig.engine->cell_tags()) {
        if (tag == 0)
            continue;
        const int chip = device::tag_chip(tag);
        QCOMPARE(rig.store->rom_check[chip], device::Check::verified);
        QVERIFY2(same_bytes(rig.store->chip(chip), rig.rom_chip(chip)), qPrintable(QString::number(chip)));
        ++chips;
    }
    QCOMPARE(rig.view.panel1, QStringLiteral("Прочитано: %1, проверено: %1").arg(chips));
    QCOMPARE(rig.view.boxes, QStringList());
    // The fault was met: the attempt it spoiled was typed again.
    QVERIFY2(rig.link->typed.count(typed_again) >= (typed_again == "\r200/" ? 2 : 1),
        qPrintable(QString::fromLatin1(typed_again.toPercentEncoding())));
    QCOMPARE(rig.board->overruns(), std::uint64_t{0});
}

QTEST_GUILESS_MAIN(tst_verified_faults)
#include "tst_verified_faults.moc"
