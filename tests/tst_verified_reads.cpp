// Verified reads as the operator meets them: "Считать матобеспечение" through
// the real window, its real serial code and poll driver, on the simulated board
// paced at 9600 baud, in configuration "16" (four chips, banks 3 to 6). Bit
// flips on one read of one chip cost that chip a second read, and the saved
// image is the board's ROM to the byte. (tst_verified_failure: flips on every
// read of one chip.)
#include "sim_window.h"
#include "window_fixtures.h"

#include <QTemporaryDir>

#include <algorithm>

using namespace sim_window;

namespace {

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

class tst_verified_reads : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void flips_on_one_read_are_read_again();
    void a_bank_over_a_network_port();
};

void tst_verified_reads::flips_on_one_read_are_read_again()
{
    Rig rig(config_16, flips(2, -1)); // the first read of the second chip
    QVERIFY(window_fixtures::verified_read_action(*rig.window)->isChecked()); // on by default
    read_all_verified_and_saved(rig, read_all_seconds);
    rig.host.stop();
    QCOMPARE(rig.host.overruns(), std::uint64_t{0});
}

// The same engine and typing over a network serial server: the board on a TCP port of the
// loopback, the window's port "tcp://127.0.0.1:N".
void tst_verified_reads::a_bank_over_a_network_port()
{
    Rig rig(config_16, {}, true);
    QCOMPARE(rig.panel(0), QStringLiteral("Порт открыт"));
    const int slot = device::slot_of(config_16_banks[0], 0);
    window_fixtures::choose_from_cell_menu(rig.map(), slot, &device::MemMapView::read_bank_action);
    QVERIFY(rig.wait_idle(read_all_seconds));
    verify_verified_cell(rig, slot);
    QVERIFY(same_bytes(rig.store().chip(rig.chip_at(slot)), rig.rom_chip(rig.chip_at(slot))));
    QVERIFY(!rig.open_box());
    rig.host.stop();
    QCOMPARE(rig.host.overruns(), std::uint64_t{0});
}

QTEST_MAIN(tst_verified_reads)
#include "tst_verified_reads.moc"
