// A transfer ended early, on the engine with a scripted board in virtual time:
// "Прервать" wherever the transfer stands, the board's dump that goes on after
// it dropped until the line is quiet (counted from the port's return after a
// lost port, and never for longer than drain_limit), and a read-all that a lost
// line ended, resumed from the chip it was on.
#include "odt/transfer_engine.h"
#include "tst_odt_board.h"

#include <QTest>

#include <algorithm>

using namespace odt_test;
using odt::TransferProgress;
using Receive = odt::TransferEngine::Receive;

namespace {

constexpr std::int32_t bank3_page0 = device::cell_tag(1, 3, 0); // chip 1 in configuration "1"

QByteArray pending(const ScriptedBoard &board)
{
    QByteArray bytes;
    for (const std::uint8_t b : board.out)
        bytes.append(static_cast<char>(b));
    return bytes;
}

int loaded_chips(const device::DeviceStore &store)
{
    return static_cast<int>(std::count(store.rom_loaded.begin(), store.rom_loaded.end(), std::uint8_t{1}));
}

} // namespace

class tst_transfer_cancel : public QObject {
    Q_OBJECT
private slots:
    void cancel_data();
    void cancel();
    void an_operation_waits_for_the_drain();
    void a_drain_after_a_lost_port_counts_from_its_return();
    void a_board_that_keeps_sending_is_shown_again();
    void a_time_out_leaves_the_console_at_once();
    void a_lost_run_is_resumed_data();
    void a_lost_run_is_resumed();
};

void tst_transfer_cancel::cancel_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("ticks"); // before "Прервать"
    QTest::addColumn<bool>("capturing");
    QTest::newRow("typing the scripts") << Operation::bank_read << 20 << false;
    QTest::newRow("capturing") << Operation::bank_read << 300 << true;
    QTest::newRow("capturing a run's second chip") << Operation::read_all << 500 << true;
    QTest::newRow("setpoints") << Operation::setpoints_low << 100 << false;
    QTest::newRow("board checksum") << Operation::board_checksum << 40 << false;
}

// Nothing is typed after it, the chip is not loaded, and what the board still
// sends never reaches the screen; then the console's answers do.
void tst_transfer_cancel::cancel()
{
    QFETCH(Operation, operation);
    QFETCH(int, ticks);
    QFETCH(bool, capturing);
    Rig rig;
    rig.store->rom_checksum[1] = 012345;
    start(rig.engine, operation, bank3_page0);
    QVERIFY(rig.view.progress_reports.last().running());
    for (int i = 0; i < ticks; ++i)
        rig.tick();
    QVERIFY(!rig.idle());
    const int loaded = loaded_chips(*rig.store);
    const QByteArray screen = rig.view.screen;
    const QByteArray unread = pending(rig.board);
    const auto typed = rig.board.wire.size();
    QCOMPARE(rig.engine.receive() == Receive::capturing, capturing);
    QStringList captures = rig.view.captures;
    if (capturing)
        captures.append(QStringLiteral("%1 банк 3, страница 0").arg(rig.engine.captured()));

    rig.engine.cancel();
    QVERIFY(rig.idle());
    QVERIFY(rig.engine.draining());
    QVERIFY(!rig.engine.resumable());
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
    QCOMPARE(rig.view.progress_reports.last(), TransferProgress());
    QCOMPARE(rig.view.captures, captures);
    QVERIFY(rig.view.boxes.isEmpty());
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{0});
    QCOMPARE(rig.store->rom_check[1], device::Check::unchecked);
    // The part whose read began and did not end; the board's own sum reads nothing into the store.
    const bool chip_read = operation == Operation::bank_read || operation == Operation::read_all;
    QCOMPARE(
        rig.store->chip_state(1), chip_read ? device::ReadState::cut_short : device::ReadState::not_read);
    QCOMPARE(rig.store->setpoint_state(device::SetpointHalf::low),
        operation == Operation::setpoints_low ? device::ReadState::cut_short : device::ReadState::not_read);

    // The rest of the dump comes, 48 bytes a tick, and then the line is quiet.
    QVERIFY(rig.run_until([&] { return !rig.engine.draining(); }) > 0);
    QCOMPARE(rig.view.screen, screen);
    QCOMPARE(rig.board.wire.size(), typed);
    QCOMPARE(rig.view.dropped, int(unread.size()));
    QCOMPARE(loaded_chips(*rig.store), loaded);
    QCOMPARE(rig.store->rom_checksum[1], std::uint16_t{012345});
    rig.board.write_byte(0x8D);
    rig.tick();
    QCOMPARE(rig.view.screen, screen + "\r\n@");
    // A second "Прервать" with nothing running does nothing.
    rig.engine.cancel();
    QVERIFY(!rig.engine.draining());
}

// Asked for while the board still dumps, a read is refused and types nothing;
// once the line has been quiet, it starts.
void tst_transfer_cancel::an_operation_waits_for_the_drain()
{
    Rig rig;
    rig.engine.start_bank_read(bank3_page0);
    QVERIFY(rig.run_until([&] { return rig.engine.captured() >= 2000; }) > 0);
    rig.engine.cancel();
    const auto typed = rig.board.wire.size();
    const int unread = int(pending(rig.board).size());
    const odt::TransferTime cancelled = rig.now;
    QCOMPARE(rig.engine.start_setpoint_read(device::SetpointHalf::low),
        QStringLiteral("Плата ещё передаёт: чтение возможно, когда она замолчит."));
    QVERIFY(rig.idle());
    QVERIFY(rig.step_until([&] { return !rig.engine.draining(); }) > 0);
    QCOMPARE(rig.board.wire.size(), typed);
    // The whole rest of the dump had come and been dropped, and the line had been quiet since.
    QCOMPARE(rig.view.dropped, unread);
    QVERIFY(rig.now - cancelled > odt::drain_quiet);
    QCOMPARE(rig.engine.start_setpoint_read(device::SetpointHalf::low), QString());
    QVERIFY(rig.step_until([&] { return rig.idle(); }) > 0);
    QCOMPARE(rig.store->setpoint_word(0), board_memory(0173000, 0) | board_memory(0173001, 0) << 8);
}

// The port goes in the middle of a capture and comes back seconds later with
// the rest of the dump waiting in it: the quiet counts from its return, so the
// rest is dropped, not shown, and nothing is typed.
void tst_transfer_cancel::a_drain_after_a_lost_port_counts_from_its_return()
{
    Rig rig;
    rig.engine.start_bank_read(bank3_page0);
    QVERIFY(rig.run_until([&] { return rig.engine.captured() >= 2000; }) > 0);
    rig.board.open = false;
    rig.engine.line_lost();
    QVERIFY(rig.engine.draining());
    const QByteArray screen = rig.view.screen;
    const auto typed = rig.board.wire.size();
    const int unread = int(pending(rig.board).size());
    rig.now += std::chrono::seconds(5); // no ticks while the port is away
    rig.board.open = true;
    rig.engine.line_back();
    QVERIFY(rig.run_until([&] { return !rig.engine.draining(); }) > 0);
    QCOMPARE(rig.view.screen, screen);
    QCOMPARE(rig.view.dropped, unread);
    QCOMPARE(rig.board.wire.size(), typed);
    rig.board.write_byte(0x8D);
    rig.tick();
    QCOMPARE(rig.view.screen, screen + "\r\n@");
}

// A board whose program never ends is dropped for 10 s; then what it sends is
// shown, and the status line says why.
void tst_transfer_cancel::a_board_that_keeps_sending_is_shown_again()
{
    Rig rig;
    rig.engine.start_bank_read(bank3_page0);
    QVERIFY(rig.run_until([&] { return rig.engine.captured() >= 100; }) > 0);
    rig.engine.cancel();
    const QByteArray screen = rig.view.screen;
    int ticks = 0;
    for (; rig.engine.draining() && ticks < 1000; ++ticks) {
        rig.board.send("\x11\x22\x33");
        rig.tick();
    }
    QVERIFY(!rig.engine.draining());
    QVERIFY(ticks * odt::poll_interval > odt::drain_limit);
    QVERIFY(ticks * odt::poll_interval <= odt::drain_limit + 2 * odt::poll_interval);
    QCOMPARE(rig.view.messages.size(), 1);
    QVERIFY(rig.view.messages[0].startsWith(QStringLiteral("Плата продолжает передавать")));
    rig.board.out.clear();
    rig.board.send("\x11\x22");
    rig.tick();
    QVERIFY(rig.view.screen.endsWith("\x11\x22"));
    QVERIFY(rig.view.screen.size() > screen.size());
}

// A board silent for 2 s has nothing left to drop: the console's next answer is shown.
void tst_transfer_cancel::a_time_out_leaves_the_console_at_once()
{
    Rig rig;
    rig.board.data_limit = 1000;
    rig.engine.start_bank_read(bank3_page0);
    QVERIFY(rig.run_until([&] { return !rig.view.boxes.isEmpty(); }) > 0);
    const QByteArray screen = rig.view.screen;
    rig.board.write_byte(0x8D);
    rig.tick();
    QCOMPARE(rig.view.screen, screen + "\r\n@");
    QCOMPARE(rig.view.dropped, 0);
}

void tst_transfer_cancel::a_lost_run_is_resumed_data()
{
    QTest::addColumn<bool>("verified");
    QTest::newRow("plain") << false;
    QTest::newRow("verified") << true;
}

// Lost in the middle of the second chip: the resumed run starts there, reads
// what is left, and leaves every chip of the configuration read.
void tst_transfer_cancel::a_lost_run_is_resumed()
{
    QFETCH(bool, verified);
    Rig rig;
    rig.board.prints_locations = true;
    rig.engine.set_verified(verified);
    rig.engine.start_read_all();
    const int second = device::first_tagged_slot(rig.engine.cell_tags(), rig.engine.slot() + 1);
    QVERIFY(rig.step_until([&] { return rig.engine.slot() == second && rig.engine.captured() > 1000; }) > 0);
    QCOMPARE(rig.view.progress_reports.last().chip, 2);
    rig.board.open = false;
    rig.board.out.clear();
    rig.engine.line_lost();
    QVERIFY(rig.engine.resumable());
    QCOMPARE(loaded_chips(*rig.store), 1);

    rig.board.open = true;
    rig.engine.line_back();
    QVERIFY(rig.run_until([&] { return !rig.engine.draining(); }) > 0);
    const auto typed = rig.board.wire.size();
    QCOMPARE(rig.engine.resume_read_all(), QString());
    QVERIFY(!rig.engine.resumable());
    QCOMPARE(rig.engine.slot(), second);
    QCOMPARE(rig.view.progress_reports.last().chip, 2);
    // The board may have been reset meanwhile: the program is deposited anew.
    QVERIFY(rig.step_until([&] { return rig.idle() && rig.board.out.empty(); }) > 0);
    const QByteArray wire = rig.board.wire.mid(typed);
    QVERIFY(wire.contains(verified ? "\x8D"
                                     "200/"
                                   : "\x8D"
                                     "000200/"));
    int chips = 0;
    for (int slot = device::first_tagged_slot(rig.engine.cell_tags(), 0); slot >= 0;
         slot = device::first_tagged_slot(rig.engine.cell_tags(), slot + 1)) {
        const int chip = device::tag_chip(rig.engine.cell_tags()[slot]);
        QCOMPARE(rig.store->rom_loaded[chip], std::uint8_t{1});
        QCOMPARE(rig.store->rom_check[chip], verified ? device::Check::verified : device::Check::unchecked);
        ++chips;
    }
    // The run's count is the configuration's chips, each once: the one read before
    // the loss as well as those read after it.
    if (verified)
        QCOMPARE(rig.view.panel1, QStringLiteral("Прочитано: %1, проверено: %1").arg(chips));
    // A board checksum after the run, lost: nothing to resume.
    rig.engine.start_board_checksum(bank3_page0);
    QVERIFY(rig.run_until([&] { return rig.board.wire.size() > typed + 10; }) > 0);
    rig.engine.line_lost();
    QVERIFY(!rig.engine.resumable());
    QVERIFY(rig.run_until([&] { return !rig.engine.draining(); }) > 0);
    // A configuration chosen anew forgets the run.
    rig.engine.start_read_all();
    rig.engine.line_lost();
    QVERIFY(rig.engine.resumable());
    rig.engine.select_configuration(config_1);
    QVERIFY(!rig.engine.resumable());
}

QTEST_GUILESS_MAIN(tst_transfer_cancel)
#include "tst_transfer_cancel.moc"
