// A wrong configuration as the operator meets it: the simulated board is built
// as configuration "1", the window reads it as "13", through the real window,
// its serial code and poll driver, the board paced at 9600 baud. Every chip is
// what the board shows at its window, and verified; but bank 5 shows one chip on
// every page, and the read says so, in one message and on the cells.
#include "sim_window.h"
#include "window_fixtures.h"

#include <QTemporaryDir>
#include <QToolButton>

using namespace sim_window;

namespace {

constexpr int config_1 = 0;
constexpr int config_13 = 12;
// Sixteen chips at 9.5 s each, the setpoints after them.
constexpr int read_all_13_seconds = 200;

const QString likely_cause
    = QStringLiteral(": возможно, выбрана не та конфигурация памяти или плата не переключает страницы");

} // namespace

class tst_window_wrong_config : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void configuration_13_on_a_board_of_configuration_1();
};

void tst_window_wrong_config::configuration_13_on_a_board_of_configuration_1()
{
    Rig rig(config_1, {});
    window_fixtures::choose_configuration(rig.map(), config_13);
    QCOMPARE(rig.store().configuration(), config_13);
    rig.map().read_all_button()->click();
    QVERIFY(rig.wait_idle(read_all_13_seconds));

    auto *box = rig.window->findChild<QMessageBox *>(QStringLiteral("doubtful_chips_box"));
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Проверьте конфигурацию памяти"));
    // Bank 6 of configuration "1" has two chips, on pages 1 and 2; the board shows the second on
    // pages 3 to 6 as well.
    QCOMPARE(box->text(),
        QStringLiteral("Микросхемы b5p1–b5p6 совпадают с b5p0 байт в байт; "
                       "Микросхемы b6p3–b6p6 совпадают с b6p2 байт в байт")
            + likely_cause + u'.');
    // Every chip is verified: the board proved what its windows show.
    QCOMPARE(rig.panel(1), QStringLiteral("Прочитано: 16, проверено: 16"));
    for (int page = 0; page <= 6; ++page) {
        const device::MemCell &cell = rig.cell(device::slot_of(5, page));
        QCOMPARE(cell.palette().color(QPalette::WindowText), QColor(128, 0, 160));
        QVERIFY2(cell.toolTip().startsWith(QStringLiteral("Проверено: ")), qPrintable(cell.toolTip()));
        QVERIFY2(cell.toolTip().endsWith(
                     QStringLiteral("\nМикросхемы b5p1–b5p6 совпадают с b5p0 байт в байт") + likely_cause),
            qPrintable(cell.toolTip()));
    }
    QCOMPARE(rig.cell(device::slot_of(6, 4)).palette().color(QPalette::WindowText), QColor(128, 0, 160));
    // The chips of banks 2 to 4 and b6p1 are the board's own: green as ever.
    for (const int slot :
        {device::slot_of(2, 0), device::slot_of(3, 0), device::slot_of(4, 0), device::slot_of(6, 1)}) {
        QCOMPARE(rig.cell(slot).palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QCOMPARE(rig.cell(slot).toolTip(),
            QStringLiteral("Проверено: ") + device::oct_str(rig.store().rom_checksum[rig.chip_at(slot)]));
    }
    box->button(QMessageBox::Ok)->click();
    rig.host.stop();
    QCOMPARE(rig.host.overruns(), std::uint64_t{0});
}

QTEST_MAIN(tst_window_wrong_config)
#include "tst_window_wrong_config.moc"
