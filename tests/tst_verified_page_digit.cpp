// A verified "Считать матобеспечение" of configuration "13" as the operator
// meets it: 16 chips over banks 2 to 6, through the real window, its real
// serial code and poll driver, on the simulated board paced at 9600 baud. The
// page digit of the second page command of banks 5 and 6 never reaches the
// board: its echo does not come, the page is typed again, and every chip ends
// verified, the saved image the board's ROM to the byte.
#include "sim_window.h"
#include "window_fixtures.h"

#include <QTemporaryDir>

using namespace sim_window;

namespace {

constexpr int config_13 = 12;
// 16 chips at 8.5 s each on the line, and the typing.
constexpr int read_all_13_seconds = 200;

} // namespace

class tst_verified_page_digit : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void a_page_digit_lost();
};

void tst_verified_page_digit::a_page_digit_lost()
{
    sim::FaultOptions faults;
    faults.keys = {{"177770/", 2, 1, std::nullopt}};
    Rig rig(config_13, faults);
    read_all_verified_and_saved(rig, read_all_13_seconds);
    // The page typed again, all six digits of its value after the address.
    QVERIFY(rig.host.host_input().last.find("177770/00000") != std::string::npos);
    rig.host.stop();
    QCOMPARE(rig.host.overruns(), std::uint64_t{0});
}

QTEST_MAIN(tst_verified_page_digit)
#include "tst_verified_page_digit.moc"
