// A verified "Считать матобеспечение" of configuration "1" as the operator
// meets it, through the real window, its real serial code and poll driver, on
// the simulated board paced at 9600 baud, whose chips have their upper half
// erased (0xFF). On one read, 64 bytes of an erased half arrive as 0x00, as a
// break on the line gives them, which a sum with end-around carry cannot tell
// from 0xFF: the board's CRC does, the chip is read again, and every chip ends
// verified, the saved image the board's ROM to the byte.
#include "sim_window.h"
#include "window_fixtures.h"

#include <QTemporaryDir>

#include <algorithm>

using namespace sim_window;

namespace {

constexpr int config_1 = 0;

} // namespace

class tst_verified_erased_break : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void a_break_over_an_erased_half();
};

void tst_verified_erased_break::a_break_over_an_erased_half()
{
    sim::BoardContents contents = sim::synthetic_contents(config_1);
    sim::erase_upper_halves(contents.rom);
    sim::FaultOptions faults;
    faults.run = 2; // the first read of the second chip
    faults.zeroed = {5000, 64};
    Rig rig(contents, config_1, faults);
    read_all_verified_and_saved(rig, read_all_seconds);
    // Six chips, one of them read twice: the program deposited for each read of a chip.
    const std::string typed = rig.host.host_input().last;
    std::size_t deposits = 0;
    for (std::size_t at = typed.find("\x8D"
                                     "200/");
         at != std::string::npos; at = typed.find("\x8D"
                                                  "200/",
                                      at + 1))
        ++deposits;
    QCOMPARE(deposits, std::size_t{2});
    rig.host.stop();
    QCOMPARE(rig.host.overruns(), std::uint64_t{0});
}

QTEST_MAIN(tst_verified_erased_break)
#include "tst_verified_erased_break.moc"
