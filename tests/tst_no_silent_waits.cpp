// No silent waits, as the operator meets them: a verified bank read through the
// real window, its real serial code and poll driver, on the simulated board
// paced at 9600 baud. A board that falls silent in the middle of the chip, one
// whose "P" is never answered, one that loses bytes: each read ends with a box
// within its patience of the board's last byte (2 s of silence in a capture,
// then a quarter of a second for each of the three attempts at a keystroke of
// the read again), no chip is shown as verified that is not, and the port goes
// on working. The box waits for its OK without holding up the poll driver:
// what the board sends meanwhile reaches the screen at once.
#include "sim_window.h"
#include "window_fixtures.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <chrono>

using namespace sim_window;

namespace {

constexpr int config_1 = 0;
const int bank3_slot = device::slot_of(3, 0);

// The steady clock, as the poll driver gives it to the engine.
odt::TransferTime steady_now()
{
    return std::chrono::duration_cast<odt::TransferTime>(std::chrono::steady_clock::now().time_since_epoch());
}

double seconds(odt::TransferTime time)
{
    return std::chrono::duration<double>(time).count();
}

} // namespace

class tst_no_silent_waits : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void a_failing_board_ends_the_read_data();
    void a_failing_board_ends_the_read();
};

void tst_no_silent_waits::a_failing_board_ends_the_read_data()
{
    QTest::addColumn<sim::FaultOptions>("faults");
    QTest::addColumn<double>("patience"); // seconds from the board's last byte to the box
    QTest::addColumn<QString>("box_text");
    QTest::addColumn<bool>("answers_after"); // the board still answers a key after the box
    const double keystroke = std::chrono::duration<double>(odt::keystroke_patience).count();
    const double capture = std::chrono::duration<double>(odt::capture_silence).count();
    const QString no_data = QStringLiteral("Нет данных от МС1201.");
    sim::FaultOptions silent;
    silent.silent_after = 1000;
    // A program that never answers: its "P" unechoed, nothing after it.
    sim::FaultOptions no_marker;
    no_marker.no_marker = true;
    no_marker.silent_after = 0;
    sim::FaultOptions drops;
    drops.drop_fraction = 0.3;
    QTest::newRow("silent in the middle of the chip")
        << silent << capture + odt::step_attempts * keystroke << no_data << false;
    QTest::newRow("the marker never comes")
        << no_marker << odt::step_attempts * keystroke << no_data << false;
    QTest::newRow("bytes lost in every read")
        << drops << capture << QStringLiteral("Не проверено:\nБанк 3 Страница 0: данные пришли не все")
        << true;
}

void tst_no_silent_waits::a_failing_board_ends_the_read()
{
    QFETCH(sim::FaultOptions, faults);
    QFETCH(double, patience);
    QFETCH(QString, box_text);
    QFETCH(bool, answers_after);
    Rig rig(config_1, faults);
    const int chip = rig.chip_at(bank3_slot);
    window_fixtures::choose_from_cell_menu(rig.map(), bank3_slot, &device::MemMapView::read_bank_action);

    QVERIFY(QTest::qWaitFor([&] { return rig.open_box() != nullptr; }, 60'000));
    const odt::TransferTime box_came = steady_now();
    QMessageBox *box = rig.open_box();
    QCOMPARE(box->text(), box_text);
    // The patience, and the quiet waits between attempts, a moment for the poll and for the test's look.
    const double waited = seconds(box_came - rig.engine().last_heard());
    QVERIFY2(waited >= patience && waited <= patience + 0.3, qPrintable(QString::number(waited)));

    // Nothing shown as verified that is not.
    QCOMPARE(rig.store().rom_loaded[chip], std::uint8_t{0});
    QVERIFY(rig.store().rom_check[chip] != device::Check::verified);
    QVERIFY(!rig.cell(bank3_slot).toolTip().startsWith(QStringLiteral("Проверено")));
    QVERIFY(rig.cell(bank3_slot).palette().color(QPalette::WindowText) != QColor(0, 128, 0));
    QVERIFY(rig.engine().idle());

    // The box is still open, and the board's answer to a key reaches the screen at once.
    if (answers_after) {
        rig.window->port().write_byte(0x8D);
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.window->terminal_screen().line(15) == QStringLiteral("*"); }, 2000));
        QVERIFY(box->isVisible());
    }
    box->button(QMessageBox::Ok)->click();
    QCOMPARE(rig.panel(0), QStringLiteral("Порт открыт"));
    QVERIFY(rig.window->port().is_open());
}

QTEST_MAIN(tst_no_silent_waits)
#include "tst_no_silent_waits.moc"
