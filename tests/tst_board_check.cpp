// What the board's CRCs and reads decide of a part in a check against an image: the image's CRC
// matches at once; another is run again, and only one that comes twice is the board's; CRCs that
// agree on nothing, or the board's own, are settled by a full read. And how far a check has come.
#include "odt/board_check.h"

#include <QTest>

using odt::CheckStep;
using odt::PartFinding;
using State = PartFinding::State;

Q_DECLARE_METATYPE(std::vector<std::uint16_t>)
Q_DECLARE_METATYPE(std::vector<CheckStep>)
Q_DECLARE_METATYPE(std::optional<std::uint16_t>)

namespace {

constexpr std::uint16_t image_crc = 0012345;
constexpr std::uint16_t x = 0054321;
constexpr std::uint16_t y = 0177777;
constexpr std::uint16_t z = 0;

PartFinding after(const std::vector<std::uint16_t> &crcs)
{
    PartFinding finding;
    for (const std::uint16_t crc : crcs)
        odt::crc_came(finding, crc, image_crc);
    return finding;
}

} // namespace

class tst_board_check : public QObject {
    Q_OBJECT
private slots:
    void crcs_data();
    void crcs();
    void full_reads_data();
    void full_reads();
    void a_part_that_could_not_be_checked();
    void progress();
};

void tst_board_check::crcs_data()
{
    QTest::addColumn<std::vector<std::uint16_t>>("crcs");
    QTest::addColumn<std::vector<CheckStep>>("steps");
    QTest::addColumn<State>("state");
    QTest::addColumn<std::optional<std::uint16_t>>("board_crc");
    QTest::addColumn<bool>("line_fault");
    using enum CheckStep;
    const std::optional<std::uint16_t> none;
    QTest::newRow("the image's at once") << std::vector{image_crc} << std::vector{decided} << State::matches
                                         << std::optional(image_crc) << false;
    QTest::newRow("damaged once") << std::vector{x, image_crc} << std::vector{run_again, decided}
                                  << State::matches << std::optional(image_crc) << true;
    QTest::newRow("the board's own, twice") << std::vector{x, x} << std::vector{run_again, read_in_full}
                                            << State::differs << std::optional(x) << false;
    QTest::newRow("damaged, then the board's own twice")
        << std::vector{x, y, y} << std::vector{run_again, run_again, read_in_full} << State::differs
        << std::optional(y) << true;
    QTest::newRow("the board's own around a damaged one")
        << std::vector{x, y, x} << std::vector{run_again, run_again, read_in_full} << State::differs
        << std::optional(x) << true;
    // A line that damages every trailer its own way: the read, verified, says what the chip holds.
    QTest::newRow("agreeing on nothing")
        << std::vector{x, y, z} << std::vector{run_again, run_again, read_in_full} << State::unchecked << none
        << false;
    QTest::newRow("damaged twice, then the image's")
        << std::vector{x, y, image_crc} << std::vector{run_again, run_again, decided} << State::matches
        << std::optional(image_crc) << true;
}

void tst_board_check::crcs()
{
    QFETCH(std::vector<std::uint16_t>, crcs);
    QFETCH(std::vector<CheckStep>, steps);
    QFETCH(State, state);
    QFETCH(std::optional<std::uint16_t>, board_crc);
    QFETCH(bool, line_fault);
    PartFinding finding;
    std::vector<CheckStep> taken;
    for (const std::uint16_t crc : crcs)
        taken.push_back(odt::crc_came(finding, crc, image_crc));
    QCOMPARE(taken, steps);
    QCOMPARE(finding.state, state);
    QCOMPARE(finding.board_crc, board_crc);
    QCOMPARE(finding.line_fault, line_fault);
    QCOMPARE(finding.crcs, crcs);
    QVERIFY(!finding.read);
}

void tst_board_check::full_reads_data()
{
    QTest::addColumn<std::vector<std::uint16_t>>("crcs");
    QTest::addColumn<int>("read"); // 1 equal to the image, 0 not, -1 failed
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("line_fault");
    QTest::addColumn<QString>("reason");
    const std::vector<std::uint16_t> twice{x, x};
    const std::vector<std::uint16_t> nothing_agreed{x, y, z};
    QTest::newRow("differs, and so does the read") << twice << 0 << State::differs << false << QString();
    // The CRC came the same twice, and still the chip is the image's: whatever spoilt both runs, it
    // was not the chip.
    QTest::newRow("differs, but the read is the image's")
        << twice << 1 << State::matches << true << QString();
    QTest::newRow("differs, and the read failed")
        << twice << -1 << State::differs << false
        << QStringLiteral("прочитать с проверкой не удалось: данные пришли не все");
    QTest::newRow("nothing agreed, the read is the image's")
        << nothing_agreed << 1 << State::matches << true << QString();
    QTest::newRow("nothing agreed, the read is not")
        << nothing_agreed << 0 << State::differs << false << QString();
    QTest::newRow("nothing agreed, and the read failed")
        << nothing_agreed << -1 << State::failed << false
        << QStringLiteral(
               "CRC платы не повторилась, а прочитать с проверкой не удалось: данные пришли не все");
}

void tst_board_check::full_reads()
{
    QFETCH(std::vector<std::uint16_t>, crcs);
    QFETCH(int, read);
    QFETCH(State, state);
    QFETCH(bool, line_fault);
    QFETCH(QString, reason);
    PartFinding finding = after(crcs);
    if (read < 0)
        odt::read_failed(finding, QStringLiteral("данные пришли не все"));
    else
        odt::read_came(finding, read == 1);
    QCOMPARE(finding.state, state);
    QCOMPARE(finding.read, read >= 0);
    QCOMPARE(finding.line_fault, line_fault);
    QCOMPARE(finding.reason, reason);
}

void tst_board_check::a_part_that_could_not_be_checked()
{
    PartFinding finding = after({x});
    odt::check_failed(finding, QStringLiteral("плата читала с 000000, а не с 020000"));
    QCOMPARE(finding.state, State::failed);
    QCOMPARE(finding.reason, QStringLiteral("плата читала с 000000, а не с 020000"));
}

// Configuration "13": 16 chips and the setpoint block. The time left is what the parts done
// without a full read took, for each part still to come, and a full read's bytes at 9600 baud.
void tst_board_check::progress()
{
    using namespace std::chrono_literals;
    odt::BoardCheck check(image::ImageContents{}, device::mem_map_tags(12));
    QCOMPARE(check.parts(), 17);
    check.clock_at(odt::TransferTime(10s));
    check.clock_at(odt::TransferTime(10400ms)); // only the first tick counts
    odt::TransferProgress now = check.progress(odt::TransferTime(10s), 0, 0);
    QCOMPARE(now.kind, odt::TransferProgress::Kind::check);
    QCOMPARE(odt::progress_text(now), QStringLiteral("Сверка: микросхема 1 из 16 · 0 %"));

    check.next_part(odt::TransferTime(10500ms), true);
    now = check.progress(odt::TransferTime(10500ms), 0, 0);
    QCOMPARE(odt::progress_text(now), QStringLiteral("Сверка: микросхема 2 из 16 · 5 % · осталось 0:08"));
    // The second chip read in full, half of it in: 15 quick parts and 4100 bytes to come.
    now = check.progress(odt::TransferTime(16s), 4100, 8200);
    QCOMPARE(odt::progress_text(now), QStringLiteral("Сверка: микросхема 2 из 16 · 8 % · осталось 0:12"));
    check.next_part(odt::TransferTime(20s), false);
    for (int part = 2; part < 16; ++part)
        check.next_part(odt::TransferTime(20s + (part - 1) * 500ms), true);
    now = check.progress(odt::TransferTime(27s), 0, 0);
    QCOMPARE(odt::progress_text(now), QStringLiteral("Сверка: блок уставок · 94 % · осталось 0:01"));
    QVERIFY(!check.complete());
    check.next_part(odt::TransferTime(27500ms), true);
    QVERIFY(check.complete());
    odt::crc_came(check.chip(device::tag_chip(check.cells()[0])), image_crc, image_crc);
    check.chip(device::tag_chip(check.cells()[1])) = after({x, x});
    check.setpoints() = after({x, y});
    QCOMPARE(odt::check_summary(check), QStringLiteral("Сверено: 2, совпадает: 1"));
}

QTEST_GUILESS_MAIN(tst_board_check)
#include "tst_board_check.moc"
