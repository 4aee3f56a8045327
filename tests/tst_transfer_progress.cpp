// The words of the status bar for a transfer's progress, the drain that drops
// what a board sends after a transfer ended early, and a run's progress as the
// engine reports it.
#include "device/mem_map.h"
#include "odt/line_drain.h"
#include "odt/transfer_progress.h"
#include "tst_odt_board.h"

#include <QTest>

using namespace std::chrono_literals;
using odt::TransferProgress;
using odt::TransferTime;

Q_DECLARE_METATYPE(odt::TransferProgress)

class tst_transfer_progress : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void drain_ends_when_the_line_is_quiet();
    void a_run_counts_its_chips_data();
    void a_run_counts_its_chips();
};

void tst_transfer_progress::texts_data()
{
    QTest::addColumn<TransferProgress>("progress");
    QTest::addColumn<QString>("text");
    using Kind = TransferProgress::Kind;
    QTest::newRow("run") << TransferProgress{Kind::run, 3, 6, 0, 42, TransferTime(100s)}
                         << QStringLiteral("Микросхема 3 из 6 · 42 % · осталось 1:40");
    QTest::newRow("run, rate not measured yet") << TransferProgress{Kind::run, 1, 16, 0, 0, std::nullopt}
                                                << QStringLiteral("Микросхема 1 из 16 · 0 %");
    // A part of a second left is a second still to wait, never "0:00" before the end.
    QTest::newRow("bank, part of a second") << TransferProgress{Kind::bank, 0, 0, device::cell_tag(1, 2, 0),
        42, TransferTime(4100ms)} << QStringLiteral("Банк 2 Страница 0 · 42 % · осталось 0:05");
    QTest::newRow("ten minutes and more") << TransferProgress{Kind::run, 1, 16, 0, 1, TransferTime(725s)}
                                          << QStringLiteral("Микросхема 1 из 16 · 1 % · осталось 12:05");
    QTest::newRow("setpoints") << TransferProgress{Kind::setpoints, 0, 0, 0, 50, TransferTime(1s)}
                               << QStringLiteral("Блок уставок · 50 %");
    QTest::newRow("board sum") << TransferProgress{Kind::board_sum, 0, 0, 0, 0, std::nullopt} << QString();
    QTest::newRow("check, a chip") << TransferProgress{Kind::check, 3, 16, 0, 12, TransferTime(14s)}
                                   << QStringLiteral("Сверка: микросхема 3 из 16 · 12 % · осталось 0:14");
    QTest::newRow("check, the setpoint block") << TransferProgress{Kind::check, 0, 16, 0, 96, std::nullopt}
                                               << QStringLiteral("Сверка: блок уставок · 96 %");
    QTest::newRow("nothing runs") << TransferProgress{} << QString();
}

void tst_transfer_progress::texts()
{
    QFETCH(TransferProgress, progress);
    QFETCH(QString, text);
    QCOMPARE(odt::progress_text(progress), text);
}

void tst_transfer_progress::drain_ends_when_the_line_is_quiet()
{
    odt::LineDrain drain;
    QVERIFY(!drain.drops(5, 0s));
    drain.start(1s);
    QVERIFY(drain.drops(0, 1s + odt::drain_quiet));
    // A dump program going on: every chunk dropped, the quiet counted from the last.
    TransferTime now = 1s;
    for (int i = 0; i < 50; ++i)
        QVERIFY(drain.drops(16, now += 16ms));
    QCOMPARE(drain.dropped(), 800);
    QCOMPARE(drain.ends(), now + odt::drain_quiet + TransferTime(1));
    QVERIFY(drain.drops(0, now + odt::drain_quiet));
    QVERIFY(drain.active());
    // Bytes found by a tick that comes late may have waited since the dump: dropped.
    QVERIFY(drain.drops(5, now + 2s));
    QVERIFY(drain.active());
    now += 2s;
    // A look that finds the line quiet ends it; the console's answer after it is the console's.
    QVERIFY(!drain.drops(0, drain.ends()));
    QVERIFY(!drain.active());
    QVERIFY(!drain.drops(3, drain.ends()));
    QCOMPARE(drain.dropped(), 805);
    // A line quiet since long before the drain began (a time-out): the first
    // tick ends it, and what it found is the console's.
    drain.start(1s);
    QVERIFY(!drain.drops(3, 10s));
    QCOMPARE(drain.dropped(), 0);
}

void tst_transfer_progress::a_run_counts_its_chips_data()
{
    QTest::addColumn<bool>("verified");
    QTest::addColumn<int>("damaged_run"); // 0: none
    QTest::newRow("plain") << false << 0;
    QTest::newRow("verified") << true << 0;
    QTest::newRow("verified, the third chip read twice") << true << 3;
}

// Each chip in turn, counted among the configuration's; a chip read again
// keeps its number; the share only grows; the time left, once the line is
// measured, is about what the line still has to carry.
void tst_transfer_progress::a_run_counts_its_chips()
{
    QFETCH(bool, verified);
    QFETCH(int, damaged_run);
    odt_test::Rig rig(odt_test::config_13);
    rig.board.prints_locations = true;
    rig.board.damaged_run = [&](int run) { return run == damaged_run; };
    rig.engine.set_verified(verified);
    rig.engine.start_read_all();
    // Ticked every 50 ms, 48 bytes a tick: about the pace of the real line.
    // The first look at chip 9 with the time left, and when it was.
    std::optional<TransferProgress> middle;
    TransferTime middle_at{};
    QVERIFY(rig.run_until([&] {
        const TransferProgress now = rig.engine.progress();
        if (!middle && now.chip == 9 && now.time_left) {
            middle = now;
            middle_at = rig.now;
        }
        return rig.idle();
    }) > 0);

    const QList<TransferProgress> &reports = rig.view.progress_reports;
    QCOMPARE(reports.last(), TransferProgress());
    const QList<TransferProgress> run = reports.first(reports.size() - 1);
    int chip = 1;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const TransferProgress &report = run[i];
        QCOMPARE(report.kind, TransferProgress::Kind::run);
        QCOMPARE(report.chips, 16);
        QVERIFY(report.chip == chip || report.chip == chip + 1);
        chip = report.chip;
        // A chip read again adds a chip's work: the share may fall back by as much.
        if (i > 0)
            QVERIFY2(report.percent >= run[i - 1].percent - (damaged_run ? 100 / 16 + 1 : 0),
                qPrintable(odt::progress_text(report)));
    }
    QCOMPARE(chip, 16);
    QVERIFY(run.last().percent >= 99);
    QVERIFY(!run.first().time_left);
    // In the middle of the run about half of it is left, and the estimate is
    // about what the run then took.
    QVERIFY(middle);
    const double left = std::chrono::duration<double>(*middle->time_left).count();
    const double took = std::chrono::duration<double>(rig.now - middle_at).count();
    QVERIFY2(left > took * 0.8 && left < took * 1.25,
        qPrintable(odt::progress_text(*middle) + QStringLiteral(", took %1 s").arg(took)));
    QVERIFY2(middle->percent >= 40 && middle->percent <= 60, qPrintable(odt::progress_text(*middle)));
}

QTEST_GUILESS_MAIN(tst_transfer_progress)
#include "tst_transfer_progress.moc"
