// Reads refused while the board sends, as the operator meets them: through the
// real window, its real serial code and poll driver, on the simulated board
// paced at 9600 baud. A read clicked while a capture runs is refused, with the
// reason on the status line, and nothing is typed into the running dump. The
// port lost in the middle of a dump, over a network serial server that hangs
// up, and chosen again while the board still sends it: what comes is dropped,
// a read clicked meanwhile is refused, nothing is typed, and once the board is
// quiet a read starts and is verified.
#include "sim_window.h"
#include "window_fixtures.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace sim_window;

namespace {

constexpr int config_1 = 0;
const int bank3_slot = device::slot_of(3, 0);

void read_bank_3(Rig &rig)
{
    window_fixtures::choose_from_cell_menu(rig.map(), bank3_slot, &device::MemMapView::read_bank_action);
}

QString message(const Rig &rig)
{
    return window_fixtures::status_bar(*rig.window)->message_line()->text();
}

bool wait_capturing(const Rig &rig, int bytes)
{
    return QTest::qWaitFor(
        [&] {
            return rig.engine().receive() == odt::TransferEngine::Receive::capturing
                && rig.engine().captured() >= bytes;
        },
        20'000);
}

} // namespace

class tst_window_refusals : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void a_read_while_a_capture_runs();
    void a_port_lost_and_back_while_the_board_sends();
};

void tst_window_refusals::a_read_while_a_capture_runs()
{
    Rig rig(config_1, {});
    read_bank_3(rig);
    QVERIFY(wait_capturing(rig, 1000));
    const std::uint64_t typed = rig.host.host_input().count;
    rig.map().read_all_button()->click();
    QCOMPARE(message(rig), QStringLiteral("Идёт чтение: следующее возможно после его окончания."));
    QVERIFY(rig.wait_idle(read_all_seconds));
    QCOMPARE(rig.host.host_input().count, typed);
    verify_verified_cell(rig, bank3_slot);
    QVERIFY(!rig.open_box());
}

void tst_window_refusals::a_port_lost_and_back_while_the_board_sends()
{
    Rig rig(config_1, {}, true);
    read_bank_3(rig);
    QVERIFY(wait_capturing(rig, 1000));
    const std::uint64_t typed = rig.host.host_input().count;
    rig.host.hang_up();
    QTRY_COMPARE(rig.panel(0), QStringLiteral("Порт потерян"));
    QMessageBox *box = rig.open_box();
    QVERIFY(box);
    // The box says the port went, not that the board fell silent.
    QCOMPARE(box->text(), QStringLiteral("Порт потерян: связь с МС1201 прервана."));
    box->button(QMessageBox::Ok)->click();

    // A second later the operator chooses the port again; the board still dumps the chip.
    QTest::qWait(1000);
    rig.window->open_selected_port();
    QCOMPARE(rig.panel(0), QStringLiteral("Порт открыт"));
    QVERIFY(rig.engine().draining());
    // The operator's click comes a moment later: the ticks meanwhile find the dump still coming.
    QTest::qWait(100);
    QVERIFY(rig.engine().draining());
    read_bank_3(rig);
    QCOMPARE(message(rig), QStringLiteral("Плата ещё передаёт: чтение возможно, когда она замолчит."));
    QVERIFY(QTest::qWaitFor([&] { return !rig.engine().draining(); }, 15'000));
    QCOMPARE(rig.host.host_input().count, typed);

    read_bank_3(rig);
    QCOMPARE(message(rig), QString());
    QVERIFY(rig.wait_idle(read_all_seconds));
    verify_verified_cell(rig, bank3_slot);
    QVERIFY(!rig.open_box());
}

QTEST_MAIN(tst_window_refusals)
#include "tst_window_refusals.moc"
