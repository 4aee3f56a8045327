// The progress counter on its own: the share of a transfer by the nominal
// time of its parts, the chip among the configuration's ROM chips, the time
// left at the line's measured rate, and only changes reported.
#include "device/mem_map.h"
#include "odt/line_rate.h"
#include "odt/progress_counter.h"

#include <QTest>

using namespace std::chrono_literals;
using odt::ProgressCounter;
using odt::TransferProgress;
using odt::TransferTime;
using Kind = TransferProgress::Kind;

namespace {

constexpr int config_1 = 0; // six ROM chips
constexpr int config_13 = 12; // sixteen

} // namespace

class tst_progress_counter : public QObject {
    Q_OBJECT
private slots:
    void share_by_nominal_time_data();
    void share_by_nominal_time();
    void chip_among_the_rom_chips_data();
    void chip_among_the_rom_chips();
    void time_left_at_the_measured_rate();
    void rate_is_measured_not_nominal();
    void only_changes_are_reported();
};

void tst_progress_counter::share_by_nominal_time_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("captures"); // expected when the transfer began
    QTest::addColumn<int>("done"); // captures done
    QTest::addColumn<bool>("read_again"); // one capture added
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("captured"); // of the capture under way, of 100 bytes
    QTest::addColumn<int>("keystrokes_left");
    QTest::addColumn<bool>("echo_paced");
    QTest::addColumn<int>("later_start_keystrokes"); // the run's chips after this one
    QTest::addColumn<int>("percent");
    // Echo-paced, a keystroke weighs three bytes; at the plain pace a poll tick, 48 bytes.
    QTest::newRow("nothing done") << Kind::bank << 1 << 0 << false << 0 << 0 << 50 << true << 0 << 0;
    QTest::newRow("half the keystrokes") << Kind::bank << 1 << 0 << false << 50 << 0 << 50 << true << 0 << 37;
    QTest::newRow("typed, half captured")
        << Kind::bank << 1 << 0 << false << 100 << 50 << 0 << true << 0 << 87;
    QTest::newRow("plain pace") << Kind::bank << 1 << 0 << false << 10 << 0 << 10 << false << 0 << 45;
    QTest::newRow("read again: a capture's work more")
        << Kind::setpoints << 1 << 1 << true << 0 << 0 << 0 << true << 0 << 50;
    QTest::newRow("a run counts its later chips' starts")
        << Kind::run << 2 << 1 << false << 0 << 0 << 0 << true << 100 << 20;
    QTest::newRow("which a bank has none of")
        << Kind::bank << 2 << 1 << false << 0 << 0 << 0 << true << 100 << 50;
    QTest::newRow("done") << Kind::bank << 1 << 0 << false << 100 << 100 << 0 << true << 0 << 100;
}

void tst_progress_counter::share_by_nominal_time()
{
    QFETCH(Kind, kind);
    QFETCH(int, captures);
    QFETCH(int, done);
    QFETCH(bool, read_again);
    QFETCH(int, typed);
    QFETCH(int, captured);
    QFETCH(int, keystrokes_left);
    QFETCH(bool, echo_paced);
    QFETCH(int, later_start_keystrokes);
    QFETCH(int, percent);
    ProgressCounter counter;
    counter.begin(captures * 100);
    counter.chip_started(device::mem_map_tags(config_1), 0, later_start_keystrokes);
    for (int i = 0; i < done; ++i)
        counter.capture_done(100);
    if (read_again)
        counter.add_capture(100);
    for (int i = 0; i < typed; ++i)
        counter.typed(TransferTime(i));
    const TransferProgress progress = counter.progress({kind, 0, captured, keystrokes_left, echo_paced});
    QCOMPARE(progress.kind, kind);
    QCOMPARE(progress.percent, percent);
}

void tst_progress_counter::chip_among_the_rom_chips_data()
{
    QTest::addColumn<int>("configuration");
    QTest::addColumn<int>("cell"); // the configuration's ROM cells in slot order, from 0
    QTest::addColumn<int>("chip");
    QTest::addColumn<int>("chips");
    QTest::newRow("\"1\", the first") << config_1 << 0 << 1 << 6;
    QTest::newRow("\"1\", the third") << config_1 << 2 << 3 << 6;
    QTest::newRow("\"13\", the last") << config_13 << 15 << 16 << 16;
}

// A run's chip, counted from 1; the board summing a bank keeps what was counted
// and says only that it sums.
void tst_progress_counter::chip_among_the_rom_chips()
{
    QFETCH(int, configuration);
    QFETCH(int, cell);
    QFETCH(int, chip);
    QFETCH(int, chips);
    const device::MemMapTags tags = device::mem_map_tags(configuration);
    int slot = device::first_tagged_slot(tags, 0);
    for (int i = 0; i < cell; ++i)
        slot = device::first_tagged_slot(tags, slot + 1);
    ProgressCounter counter;
    counter.begin(chips * 8192);
    counter.chip_started(tags, slot, 0);
    const ProgressCounter::Position position{Kind::run, 0, 0, 0, false};
    TransferProgress progress = counter.progress(position);
    QCOMPARE(progress.kind, Kind::run);
    QCOMPARE(progress.chip, chip);
    QCOMPARE(progress.chips, chips);
    QCOMPARE(counter.progress({Kind::bank, 0, 0, 0, false}).chip, 0);

    counter.begin(0);
    progress = counter.progress(position);
    QCOMPARE(progress.kind, Kind::board_sum);
    QCOMPARE(progress.chip, chip);
    QCOMPARE(progress.percent, 0);
    QVERIFY(!progress.time_left);
}

// The time left comes from the line as measured, in whole seconds rounded up,
// and only once a captured byte has been timed; a new transfer measures anew.
void tst_progress_counter::time_left_at_the_measured_rate()
{
    ProgressCounter counter;
    counter.begin(8192);
    const ProgressCounter::Position typing{Kind::bank, device::cell_tag(1, 3, 0), 0, 10, true};
    counter.typed(0ms);
    counter.typed(20ms);
    QVERIFY(!counter.progress(typing).time_left);
    counter.captured(48, 70ms);
    counter.captured(48, 120ms);
    // 96 bytes in 100 ms: 8096 more take 8.43 s; 10 keystrokes at 10 ms each, 0.1 s more.
    const TransferProgress progress = counter.progress({Kind::bank, 0, 96, 10, true});
    QCOMPARE(progress.time_left, std::optional<TransferTime>(9s));
    QCOMPARE(counter.progress({Kind::bank, 0, 96, 0, true}).time_left, std::optional<TransferTime>(9s));
    QCOMPARE(
        counter.progress({Kind::bank, 0, 8192 - 48, 0, true}).time_left, std::optional<TransferTime>(1s));
    counter.begin(8192);
    QVERIFY(!counter.progress(typing).time_left);
}

// A line at half the nominal speed: the estimate says so.
void tst_progress_counter::rate_is_measured_not_nominal()
{
    odt::LineRate rate;
    QVERIFY(!rate.time_for(10, 1000));
    TransferTime now = 1s;
    for (int i = 0; i < 20; ++i) // keystrokes 10 ms apart
        rate.typed(now += 10ms);
    QVERIFY(!rate.time_for(10, 1000)); // no byte timed yet
    for (int i = 0; i < 100; ++i) // 64 bytes every 128 ms: 500 bytes a second
        rate.captured(64, now += 128ms);
    const std::optional<TransferTime> left = rate.time_for(10, 1000);
    QVERIFY(left);
    // The first keystroke has nothing before it to be charged for: 190 ms for 20.
    QCOMPARE(std::chrono::round<std::chrono::milliseconds>(*left), 95ms + 2000ms);
    rate.restart();
    QVERIFY(!rate.time_for(10, 1000));
}

void tst_progress_counter::only_changes_are_reported()
{
    ProgressCounter counter;
    QVERIFY(!counter.report(TransferProgress()));
    TransferProgress progress{Kind::bank, 0, 0, device::cell_tag(1, 3, 0), 42, std::nullopt};
    QVERIFY(counter.report(progress));
    QVERIFY(!counter.report(progress));
    progress.time_left = 5s;
    QVERIFY(counter.report(progress));
    QVERIFY(counter.report(TransferProgress()));
}

QTEST_GUILESS_MAIN(tst_progress_counter)
#include "tst_progress_counter.moc"
