/*
 * Drives the transfer engine tick by tick against the scripted board and checks what goes onto the
 * wire, what lands in the store and what reaches the view. A read passes from typing its scripts
 * through a wait for the echoed "P" into a capture of a known number of bytes, and then back to
 * the terminal state. The tests stop it at a chosen point by ticking until a condition holds, or
 * by holding back the echo and feeding chunks made by hand. Time moves with the ticks, so typing
 * lengths and time-outs are checked as exact tick counts. Engine, board, store and view live in a
 * Rig that the tests make anew, so nothing carries over between them.
 */
#include "odt/transfer_engine.h"
#include "tst_odt_board.h"

#include <QRandomGenerator>
#include <QTest>

using namespace odt_test;
using odt::OdtScripts;
using Receive = odt::TransferEngine::Receive;
using SendStep = odt::ScriptSender::Step;
using device::SetpointHalf;

namespace {

// Gives the bytes a script puts on the wire, with script_byte applied to each character. The
// closing NUL is left out: it costs a tick but writes nothing, so a script's tick count is not its
// wire length.
QByteArray wire_of(const char16_t *script)
{
    QByteArray bytes;
    for (; *script != u'\0'; ++script)
        bytes.append(static_cast<char>(odt::script_byte(*script)));
    return bytes;
}

// The arguments are chip, bank and page, in that order.
constexpr std::int32_t bank3_page0 = device::cell_tag(1, 3, 0); // chip 1 in configuration "1"

// One tick that reads exactly `chunk` from a board with nothing else to say.
void feed(Rig &rig, const QByteArray &chunk)
{
    // The board's own chunk rule is put back after the tick; the temporary one holds the size by
    // value. Bytes still queued from before would be read in place of part of the chunk, so the
    // exact count needs an empty queue.
    const auto usual = rig.board.chunk;
    rig.board.send(chunk);
    rig.board.chunk = [size = int(chunk.size())] { return size; };
    rig.tick();
    rig.board.chunk = usual;
}

// A bank 3 read typed up to the final "P" on a board that never echoes it.
void type_bank_read(Rig &rig)
{
    // With the echo held back the engine stays in its wait, and the test itself decides which
    // chunk brings the marker and where in it.
    rig.board.echo_p = false;
    rig.engine.start_bank_read(bank3_page0);
    // The R1, R4 and page commands take 10 bytes and a NUL tick each, 33 ticks together, and the
    // dump program takes 149 up to its "P": 182. A QCOMPARE that fails here leaves only this
    // helper; the calling test runs on.
    QCOMPARE(rig.run_until([&] { return rig.waiting(); }), 182);
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test: it fills the rows for the slot of the same name, and its column names and types must match
// the QFETCH lines there.
class tst_transfer_engine : public QObject {
    Q_OBJECT
private slots:
    void typing_ticks_data();
    void typing_ticks();
    void further_chip_of_a_run_types_42_ticks();
    void bank_read();
    void bank_5_page_2();
    void setpoint_read_before_any_bank_operation();
    void plain_setpoint_read_after_a_verified_bank_read();
    void marker_position_data();
    void marker_position();
    void waiting_drops_chunks_without_marker();
    void marker_that_never_comes_times_out();
    void empty_ticks_while_capturing_data();
    void empty_ticks_while_capturing();
    void silent_board_mid_capture();
    void setpoint_capture_data();
    void setpoint_capture();
    void read_all_continues_to_next_tagged_cell();
    void timeout_stops_read_all();
    void checksum_in_the_board_data();
    void checksum_in_the_board();
    void random_splits_give_the_same_result_data();
    void random_splits_give_the_same_result();
    void line_noise_before_marker();
    void operation_during_capture();
    void key_presses_in_the_middle_of_a_script();
    void selecting_a_configuration_ends_the_transfer();
    void captures_are_reported_data();
    void captures_are_reported();
    void a_lost_line_ends_what_runs_data();
    void a_lost_line_ends_what_runs();
};

void tst_transfer_engine::typing_ticks_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("bank_first");
    QTest::addColumn<int>("ticks");
    QTest::newRow("read one bank") << Operation::bank_read << false << 182;
    // The page command costs 11 ticks, 10 bytes and its NUL. With no bank operation before it a
    // setpoint read has no page to set, and one silent tick stands in its place: 182 - 11 + 1 =
    // 172.
    QTest::newRow("setpoints, no page script") << Operation::setpoints_low << false << 172;
    QTest::newRow("setpoints after a bank operation") << Operation::setpoints_high << true << 182;
    // No dump is captured after this program, so its ticks are counted to the idle state and not
    // to the wait for the marker.
    QTest::newRow("checksum in the board") << Operation::board_checksum << false << 86;
}

// The typing pace is the protocol: one byte a tick, one silent tick per NUL.
void tst_transfer_engine::typing_ticks()
{
    QFETCH(Operation, operation);
    QFETCH(bool, bank_first);
    QFETCH(int, ticks);
    Rig rig;
    if (bank_first) {
        rig.engine.start_bank_read(bank3_page0);
        // The board's queue must run empty as well: the halt message comes after the last captured
        // byte, when the engine is already idle.
        rig.run_until([&] { return rig.idle() && rig.board.out.empty(); });
    }
    // Switched off only now, because the bank read before it needs the echo to finish.
    rig.board.echo_p = false;
    start(rig.engine, operation, bank3_page0);
    QVERIFY(rig.view.wait_cursor);
    const bool checksum = operation == Operation::board_checksum;
    const int taken = rig.run_until([&] { return checksum ? rig.idle() : rig.waiting(); });
    QCOMPARE(taken, ticks);
    // A read keeps the wait cursor while it waits for its data; the checksum has ended by this
    // point and has given it back.
    QCOMPARE(rig.view.wait_cursor, !checksum);
}

void tst_transfer_engine::further_chip_of_a_run_types_42_ticks()
{
    Rig rig;
    rig.engine.start_read_all();
    // The tick that completes the first chip types the first byte of the next.
    rig.run_until([&] { return rig.store->rom_loaded[0] == 1; });
    QCOMPARE(rig.engine.sender().program(), OdtScripts::restart_cmd);
    QCOMPARE(rig.board.wire.right(1), QByteArray("\x8D"));
    // The commands take 33 ticks as for the first chip, but the restart command is 9 bytes (CR,
    // "R7/200", CR, "P") in place of the 149 of the program, which is still in the board's memory:
    // 33 + 9 = 42. The 1 added is the tick that completed the first chip.
    QCOMPARE(rig.run_until([&] { return rig.waiting(); }) + 1, 42);
}

void tst_transfer_engine::bank_read()
{
    Rig rig;
    // Set beforehand so that the check after the start can tell that starting a read clears the
    // flag.
    rig.store->rom_loaded[1] = 1;
    // The hook runs inside the engine's tick, at the moment of the redraw. It would catch a redraw
    // made before the flag and the checksum were stored, which a check after the tick could not.
    rig.view.on_redraw = [&] {
        // The redrawn cell already shows the new state.
        QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{1});
        QCOMPARE(rig.store->rom_checksum[1], device::bank_checksum(rig.store->chip(1)));
    };
    rig.engine.start_bank_read(bank3_page0);
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{0});
    QCOMPARE(rig.view.panel1, QString("Банк 3 Страница 0"));
    QVERIFY(rig.run_until([&] { return rig.idle(); }) > 0);

    // The first 31 bytes are the R1, R4 and page commands, 10 bytes each, and the CR that opens
    // the dump program. The range is 060000 to 100000, end excluded: 020000 octal, or 8192 bytes.
    // CR goes out as 8D, that is 0D with the top bit set.
    QCOMPARE(rig.board.wire.left(31).toHex(' '),
        QByteArray::fromHex("8D52312F303630303030"
                            "8D52342F313030303030"
                            "8D3137373737322F308D"
                            "8D")
            .toHex(' '));
    QCOMPARE(rig.chip_image(1), bank_bytes(3, 0));
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{1});
    // Read plain: as it came, once, in the 182 ticks of its typing and the capture's ticks after them.
    QCOMPARE(rig.store->chip_state(1), device::ReadState::read);
    QCOMPARE(rig.store->chip_reads[1].attempts, 1);
    // The time stored with the read is one poll interval less than the rig's clock shows at the
    // end.
    QCOMPARE(rig.store->chip_reads[1].seconds(),
        std::optional<double>(std::chrono::duration<double>(rig.now - odt::poll_interval).count()));
    // The one redraw belongs to the end of the read: clearing the flag at the start repaints
    // nothing.
    QCOMPARE(rig.view.map_redraws, 1);
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel1, QString("Банк 3 Страница 0"));
    // One share at a time: panel 2 stays as it was, the progress line goes up to the end.
    QCOMPARE(rig.view.progress, QStringList());
    QCOMPARE(rig.view.progress_reports.last(), odt::TransferProgress());
    // The last report is the empty one that closes the transfer, so the final share stands one
    // before it.
    const odt::TransferProgress &last_share
        = rig.view.progress_reports.at(rig.view.progress_reports.size() - 2);
    QCOMPARE(last_share.kind, odt::TransferProgress::Kind::bank);
    QVERIFY2(last_share.percent >= 99, qPrintable(QString::number(last_share.percent)));
    // The echo of the typing, the marker, then the halt message after the data.
    QVERIFY(
        rig.view.screen.startsWith("\r\n@R1/060000\r\n@R4/100000\r\n@177772/0\r\n@\r\n@000200/012706\n\r"));
    // " 000230" follows the "P" directly: the 8192 bytes that came between them went to the
    // capture and not to the screen.
    QVERIFY(rig.view.screen.endsWith("R7/200\r\n@P 000230\r\n@"));
    QVERIFY(rig.view.boxes.isEmpty());
}

void tst_transfer_engine::bank_5_page_2()
{
    Rig rig(config_13);
    const std::int32_t tag = device::cell_tag(5, 5, 2);
    // Makes sure the configuration has this very tag in its map before the read relies on it.
    QCOMPARE(rig.engine.cell_tags()[device::slot_of(5, 2)], tag);
    rig.engine.start_bank_read(tag);
    QVERIFY(rig.run_until([&] { return rig.idle(); }) > 0);
    // Bytes 20 to 29 are the page command, after the R1 and R4 commands of 10 bytes each. Here it
    // reads "177770/2", where bank 3 page 0 gives "177772/0": the address changes with the bank
    // and the value is the page.
    QCOMPARE(rig.board.wire.mid(20, 10).toHex(' '), QByteArray::fromHex("8D3137373737302F328D").toHex(' '));
    QCOMPARE(rig.chip_image(5), bank_bytes(5, 2));
    QCOMPARE(rig.view.panel1, QString("Банк 5 Страница 2"));
}

void tst_transfer_engine::setpoint_read_before_any_bank_operation()
{
    Rig rig;
    rig.engine.start_setpoint_read(SetpointHalf::low);
    QByteArray written_per_tick;
    int silent_ticks = 0;
    // A tick that leaves the wire's length as it was counts as silent; 169 bytes and 3 silent
    // ticks make up the 172.
    for (int i = 0; i < 172; ++i) {
        const auto before = rig.board.wire.size();
        rig.tick();
        silent_ticks += rig.board.wire.size() == before;
    }
    // R1, R4, then one tick without a page command, then the dump program.
    QCOMPARE(silent_ticks, 3);
    QCOMPARE(rig.board.wire,
        QByteArray("\x8D"
                   "R1/173000"
                   "\x8D"
                   "R4/173020")
            + wire_of(OdtScripts::dump_prog));
    QVERIFY(rig.waiting());
    QVERIFY(rig.run_until([&] { return rig.idle(); }) > 0);
    // Each word is made of two bytes, the low one at the even address. The range 173000 to 173020,
    // end excluded, gives 16 bytes, the words 0 to 7.
    for (int k = 0; k < 8; ++k)
        QCOMPARE(rig.store->setpoint_word(k),
            board_memory(0173000 + 2 * k, 0) | board_memory(0173001 + 2 * k, 0) << 8);
    // The other half keeps the zeros of a new store.
    for (int k = 8; k < 16; ++k)
        QCOMPARE(rig.store->setpoint_word(k), 0);
}

// The plain mode types what it always typed, whatever a verified read before
// it prepared: the page command again with its own closing CR.
void tst_transfer_engine::plain_setpoint_read_after_a_verified_bank_read()
{
    Rig rig;
    rig.engine.set_verified(true);
    rig.engine.start_bank_read(bank3_page0);
    // The read need not finish. Begun and cancelled, it already leaves a page command behind for
    // the setpoint read that follows.
    rig.run_until([&] { return rig.board.wire.size() > 20; });
    rig.engine.cancel();
    // Idle is not enough here: while the engine still drains, the next start would be refused and
    // would type nothing.
    rig.run_until([&] { return rig.idle() && !rig.engine.draining(); });
    rig.engine.set_verified(false);
    const auto typed_before = rig.board.wire.size();
    rig.engine.start_setpoint_read(SetpointHalf::high);
    QVERIFY(rig.run_until([&] { return rig.waiting(); }) > 0);
    QCOMPARE(rig.board.wire.mid(typed_before),
        QByteArray("\x8D"
                   "R1/173020"
                   "\x8D"
                   "R4/173040"
                   "\x8D"
                   "177772/0"
                   "\x8D")
            + wire_of(OdtScripts::dump_prog));
}

void tst_transfer_engine::marker_position_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    // The expected value is 8192 less the bytes after the marker in its chunk, size - index - 1.
    // For 40 and 0 that is 39, leaving 8153; for 50 and 3 it is 46, leaving 8146; with the marker
    // last, nothing is stored yet.
    QTest::newRow("index 0 of 40") << 40 << 0 << 8153;
    QTest::newRow("index 3 of 50") << 50 << 3 << 8146;
    QTest::newRow("last of 10") << 10 << 9 << 8192;
    QTest::newRow("alone") << 1 << 0 << 8192;
}

void tst_transfer_engine::marker_position()
{
    QFETCH(int, size);
    QFETCH(int, index);
    QFETCH(int, expected);
    Rig rig;
    type_bank_read(rig);
    const QByteArray data = bank_bytes(3, 0);
    // The filler has no "P" in it, so the one appended is the first in the chunk and must be taken
    // as the marker.
    QByteArray chunk = QByteArray("\r\n@*#!!!!!").left(index) + 'P';
    const int stored = size - index - 1;
    chunk += data.left(stored);
    // Cleared so that the screen holds just what this chunk adds: the filler and the marker
    // itself, but none of the data after it.
    rig.view.screen.clear();
    feed(rig, chunk);
    QCOMPARE(rig.view.screen, chunk.left(index + 1));
    QCOMPARE(rig.engine.receive(), Receive::capturing);
    QCOMPARE(rig.engine.remaining(), expected);
    QCOMPARE(rig.engine.captured(), stored);
    QCOMPARE(rig.view.progress.size(), 0); // panel 2 is never written
    QCOMPARE(rig.board.wire.size(), 179); // no send step on the marker's tick

    // Sends what the first chunk left over. The last piece may be short: after 39 bytes, 8153
    // remain, which is 169 chunks of 48 and one of 41.
    for (int at = stored; at < data.size(); at += 48)
        feed(rig, data.mid(at, 48));
    QCOMPARE(rig.chip_image(1), data);
    QVERIFY(rig.idle());
}

void tst_transfer_engine::waiting_drops_chunks_without_marker()
{
    Rig rig;
    type_bank_read(rig);
    const QByteArray screen = rig.view.screen;
    feed(rig, "\r\n@ABC\x01\xFF");
    // A long chunk fares like a short one: without a "P" nothing of it is shown, stored or
    // counted.
    feed(rig, QByteArray(1000, 'Q'));
    QCOMPARE(rig.view.screen, screen);
    QVERIFY(rig.waiting());
    QCOMPARE(rig.engine.captured(), 0);
}

// The wait for the marker ends 3 s after the final "P", whatever else comes meanwhile.
void tst_transfer_engine::marker_that_never_comes_times_out()
{
    Rig rig;
    // A value from earlier, to show that a failed read leaves the stored checksum alone.
    rig.store->rom_checksum[1] = 012345;
    type_bank_read(rig);
    const int patience = static_cast<int>(odt::marker_patience / odt::poll_interval);
    for (int i = 0; i < patience; ++i) {
        // The board speaks up now and then, so the line is not silent. The wait must still end, as
        // it is measured from the "P" and not from the last byte heard.
        if (i % 7 == 0)
            rig.board.send("\r\n@");
        rig.tick();
    }
    QVERIFY(rig.waiting());
    QVERIFY(rig.view.wait_cursor);
    QVERIFY(rig.view.boxes.isEmpty());
    // The patience is used up to the last tick by the loop; this one is the first beyond it.
    rig.tick();
    QCOMPARE(rig.view.boxes, QStringList{"Нет данных от МС1201.|Ошибка"});
    QVERIFY(rig.idle());
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.map_redraws, 1);
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{0});
    QCOMPARE(rig.store->rom_checksum[1], std::uint16_t{012345});
    // A marker that comes late is terminal output.
    feed(rig, "P" + bank_bytes(3, 0).left(40));
    QVERIFY(rig.idle());
    QCOMPARE(rig.engine.captured(), 0);
}

void tst_transfer_engine::empty_ticks_while_capturing_data()
{
    QTest::addColumn<QList<int>>("pattern"); // runs of empty ticks, a data chunk between runs
    QTest::addColumn<bool>("times_out");
    // 40 empty ticks in a row are borne and the 41st ends the capture. Any data starts the count
    // again, so 40, data, 40 passes although 80 ticks were empty in all.
    QTest::newRow("40") << QList<int>{40} << false;
    QTest::newRow("41") << QList<int>{41} << true;
    QTest::newRow("40, data, 40") << QList<int>{40, 40} << false;
    QTest::newRow("40, data, 41") << QList<int>{40, 41} << true;
}

void tst_transfer_engine::empty_ticks_while_capturing()
{
    QFETCH(QList<int>, pattern);
    QFETCH(bool, times_out);
    Rig rig;
    type_bank_read(rig);
    // The marker and 47 bytes open the capture. All the data fed here stays far below 8192, so the
    // capture cannot end by being complete, and leaving it can only mean the time-out.
    feed(rig, "P" + QByteArray(47, '\x11'));
    for (int run : pattern) {
        for (int i = 0; i < run; ++i)
            rig.tick();
        // Once the time-out box is up, no more data is fed: it would come to the terminal.
        if (rig.view.boxes.isEmpty())
            feed(rig, QByteArray(48, '\x22'));
    }
    QCOMPARE(rig.view.boxes.size(), times_out ? 1 : 0);
    QCOMPARE(rig.engine.receive() != Receive::terminal, !times_out);
}

void tst_transfer_engine::silent_board_mid_capture()
{
    Rig rig;
    rig.store->rom_checksum[1] = 012345;
    // The board stops after 1000 bytes of the dump, with 7192 still owed to the capture.
    rig.board.data_limit = 1000;
    rig.engine.start_bank_read(bank3_page0);
    rig.run_until([&] { return rig.engine.captured() == 1000; });
    QCOMPARE(rig.engine.captured(), 1000);
    // Checked from within the call that shows the box, since what matters is the state the engine
    // is in at that moment, not the state after the tick.
    rig.view.on_box = [&] {
        // Reset before the box opens: ticks during the box see the terminal.
        QCOMPARE(rig.engine.receive(), Receive::terminal);
        QVERIFY(!rig.view.wait_cursor);
        QCOMPARE(rig.view.progress, QStringList());
        QCOMPARE(rig.view.map_redraws, 1);
    };
    for (int i = 0; i < 40; ++i)
        rig.tick();
    QVERIFY(rig.view.boxes.isEmpty());
    rig.tick();
    QCOMPARE(rig.view.boxes, QStringList{"Нет данных от МС1201.|Ошибка"});
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{0});
    QCOMPARE(rig.store->rom_checksum[1], std::uint16_t{012345});
    // The bytes that did come stay in the chip's image and the rest reads FF. What marks the chip
    // as not read is its flag, not its contents.
    QCOMPARE(rig.chip_image(1).left(1000), bank_bytes(3, 0).left(1000));
    QCOMPARE(rig.chip_image(1).mid(1000), QByteArray(8192 - 1000, '\xFF'));
    QCOMPARE(rig.view.panel1, QString("Банк 3 Страница 0"));
    // last_heard stays at the tick of the last data, and the time-out itself does not move it: 40
    // ticks borne and the one that gave up.
    QCOMPARE(rig.now - rig.engine.last_heard(), 41 * odt::poll_interval);
    // Afterwards the terminal works and never times out again.
    for (int i = 0; i < 100; ++i)
        rig.tick();
    QCOMPARE(rig.view.boxes.size(), 1);
}

void tst_transfer_engine::setpoint_capture_data()
{
    QTest::addColumn<int>("chunk");
    // In the first two, all 16 bytes come with the marker.
    QTest::newRow("one chunk") << 48;
    // The marker and 16 bytes fill the chunk, so the capture opens and completes in one tick with
    // nothing after it.
    QTest::newRow("marker plus 16 exactly") << 17;
    // 16 is not a multiple of 5, so the data cannot fall into whole chunks from its first byte to
    // its last.
    QTest::newRow("chunks of 5") << 5;
    QTest::newRow("bytes one by one") << 1;
}

void tst_transfer_engine::setpoint_capture()
{
    QFETCH(int, chunk);
    Rig rig;
    // The fill shows a write that strays into the low half: its words must still read 0xABAB,
    // while the high half is overwritten in full.
    rig.store->setpoint_block.fill(0xAB);
    rig.engine.start_setpoint_read(SetpointHalf::high);
    rig.run_until([&] { return rig.waiting(); });
    // Set after the typing, so that the echo is read at the board's usual pace and just the answer
    // is cut up.
    rig.board.chunk = [&] { return chunk; };
    rig.view.progress.clear();
    // Waiting for the queue to empty as well lets the halt message reach the screen, which is
    // checked below.
    rig.run_until([&] { return rig.idle() && rig.board.out.empty(); });

    for (int k = 0; k < 8; ++k)
        QCOMPARE(rig.store->setpoint_word(k), 0xABAB);
    for (int k = 8; k < 16; ++k)
        QCOMPARE(rig.store->setpoint_word(k),
            board_memory(0173000 + 2 * k, 0) | board_memory(0173001 + 2 * k, 0) << 8);
    QCOMPARE(rig.view.setpoint_refreshes, 1);
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel1, QString("(panel 1)"));
    QCOMPARE(rig.view.map_redraws, 0);
    QVERIFY(rig.view.screen.endsWith("P 000230\r\n@"));
    QCOMPARE(rig.view.progress, QStringList()); // panel 2 stays as it was
}

void tst_transfer_engine::read_all_continues_to_next_tagged_cell()
{
    Rig rig;
    // All flags are set, so those the run clears stand out, and so does the time at which it
    // clears them.
    rig.store->rom_loaded.fill(1);
    rig.engine.start_read_all();
    QCOMPARE(rig.engine.slot(), 16);
    QCOMPARE(rig.store->rom_loaded[0], std::uint8_t{0});
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{1}); // cleared only when its turn comes

    // Completing one chip and turning to the next happen in the same tick; there is no idle tick
    // between them to wait for.
    rig.run_until([&] { return rig.store->rom_loaded[0] == 1; });
    // The run goes on under the wait cursor.
    QCOMPARE(rig.engine.slot(), 24);
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{0});
    QVERIFY(rig.view.wait_cursor);
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
    QCOMPARE(rig.view.panel1, QString("Банк 3 Страница 0"));
    QCOMPARE(rig.engine.sender().step(), SendStep::r1);

    rig.run_until([&] { return rig.idle(); });
    // A slot is bank * 8 + page: 16 is bank 2 page 0, 49 is bank 6 page 1. The chip number is not
    // worked out from the slot but taken from the tag in that cell.
    const int rom_slots[] = {16, 24, 32, 40, 49, 50};
    for (int slot : rom_slots) {
        const int chip = device::tag_chip(rig.engine.cell_tags()[slot]);
        QCOMPARE(rig.chip_image(chip), bank_bytes(slot / 8, slot % 8));
        QCOMPARE(rig.store->rom_loaded[chip], std::uint8_t{1});
    }
    // The program is typed in full for the first chip alone. Its last 9 bytes are the same as the
    // restart command, so the count of 6 is one from the program and five restarts.
    QCOMPARE(rig.board.wire.count(wire_of(OdtScripts::dump_prog)), 1);
    QCOMPARE(rig.board.wire.count(QByteArray("\x8D"
                                             "R7/200"
                                             "\x8D"
                                             "P")),
        6);
    QCOMPARE(rig.view.map_redraws, 6);
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel1, QString("Банк 6 Страница 2"));
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
    QCOMPARE(rig.store->rom_loaded[6], std::uint8_t{1}); // not in the configuration: untouched
    // Plain, the run reads the chips alone, as it always did.
    QCOMPARE(rig.store->setpoint_state(SetpointHalf::low), device::ReadState::not_read);
    QCOMPARE(rig.store->setpoint_state(SetpointHalf::high), device::ReadState::not_read);
}

void tst_transfer_engine::timeout_stops_read_all()
{
    Rig rig;
    rig.engine.start_read_all();
    rig.run_until([&] { return rig.store->rom_loaded[1] == 1; });
    // Set when chip 1 is complete, so the limit falls on the dump of chip 2, at slot 32.
    rig.board.data_limit = 100; // chip 2 falls silent
    rig.run_until([&] { return !rig.view.boxes.isEmpty(); });
    // Long enough for the 42 ticks of typing another chip and for a time-out after it. A run that
    // went on would show as a second box or a slot beyond 32.
    for (int i = 0; i < 1000; ++i)
        rig.tick();
    QCOMPARE(rig.store->rom_loaded[2], std::uint8_t{0});
    QCOMPARE(rig.store->rom_loaded[3], std::uint8_t{0});
    QCOMPARE(rig.engine.slot(), 32);
    QVERIFY(rig.idle());
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
    QCOMPARE(rig.view.boxes.size(), 1);
}

void tst_transfer_engine::checksum_in_the_board_data()
{
    QTest::addColumn<bool>("erased");
    QTest::addColumn<QByteArray>("r0");
    const QByteArray data = bank_bytes(3, 0);
    const auto sum = device::bank_checksum({reinterpret_cast<const std::uint8_t *>(data.constData()), 8192});
    QTest::newRow("pattern") << false << octal6(sum);
    // Written out and not computed, so this row does not lean on bank_checksum.
    QTest::newRow("erased chip") << true << QByteArray("177777");
}

void tst_transfer_engine::checksum_in_the_board()
{
    QFETCH(bool, erased);
    QFETCH(QByteArray, r0);
    Rig rig;
    if (erased)
        rig.board.memory = [](int, int) { return std::uint8_t{0xFF}; };
    // A setpoint read first: the checksum leaves what a capture fills as it was.
    rig.engine.start_setpoint_read(SetpointHalf::high);
    rig.run_until([&] { return rig.idle(); });
    rig.store->rom_loaded[1] = 1;
    rig.engine.start_board_checksum(bank3_page0);
    QCOMPARE(rig.view.panel1, QString("Банк 3 Страница 0"));
    // Gathers over all the ticks whether the engine ever waited for a marker; a look at the end
    // alone would miss it.
    bool waited = false;
    rig.run_until([&] {
        waited = waited || rig.waiting();
        return rig.idle();
    });
    for (int i = 0; i < 20; ++i)
        rig.tick(); // the board's answer to R0/ arrives after the last byte
    QVERIFY(!waited);
    QVERIFY(rig.view.screen.endsWith("R0/" + r0 + " \r\n@"));
    // The tail is CR, two spaces, "R0/" and a CR that closes the opened register again.
    QCOMPARE(rig.board.wire.right(7), QByteArray::fromHex("8D202052302F8D"));
    QCOMPARE(rig.engine.target(), odt::TransferEngine::Target::setpoints_high);
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{1});
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
}

void tst_transfer_engine::random_splits_give_the_same_result_data()
{
    QTest::addColumn<QByteArray>("before_marker");
    QTest::newRow("marker first in its chunk") << QByteArray();
    QTest::newRow("marker after late echo") << QByteArray("\r\n@");
}

// However the line splits the board's answer, the same bytes land in the
// same places.
void tst_transfer_engine::random_splits_give_the_same_result()
{
    QFETCH(QByteArray, before_marker);
    // All that a run leaves behind, in one comparable value: the image, the screen, both panels,
    // and the state of engine, store and view.
    struct Outcome {
        QByteArray image, screen;
        QStringList panels;
        QList<int> fields;
        bool operator==(const Outcome &) const = default;
    };
    const auto run = [&](std::function<int(Rig &)> plan) {
        Rig rig;
        rig.board.before_marker = before_marker;
        // The plan decides the chunk sizes once the board is answering. Until then it is 48 a
        // tick, so the typing runs the same way in every round and a difference can come only from
        // how the answer was split.
        rig.board.chunk = [&] { return rig.board.answering ? plan(rig) : 48; };
        rig.engine.start_bank_read(bank3_page0);
        rig.run_until([&] { return rig.idle() && rig.board.out.empty(); });
        return Outcome{rig.chip_image(1), rig.view.screen, {rig.view.panel1, rig.view.panel2},
            {int(rig.engine.receive()), rig.engine.remaining(), int(rig.engine.sender().step()),
                rig.engine.sender().script_pos(), rig.engine.captured(), rig.engine.slot(),
                rig.store->rom_loaded[1], rig.store->rom_checksum[1], rig.view.wait_cursor,
                rig.view.map_redraws, int(rig.view.boxes.size())}};
    };
    const Outcome reference = run([](Rig &) { return 48; });
    QCOMPARE(reference.image, bank_bytes(3, 0));

    // The seed is fixed, so a failing round comes back with the same number and the same splits.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 100; ++round) {
        // Both are made anew for each round, as the marker's chunk and the run of empty ticks
        // belong to one transfer.
        bool first = true;
        int empty_run = 0;
        const Outcome outcome = run([&](Rig &rig) {
            if (first) {
                // Whatever precedes the marker comes in its chunk; the marker
                // lands first, in the middle or last.
                first = false;
                // The 1 is the marker. With "\r\n@" before it the smallest chunk is 3 + 1 = 4
                // bytes and the marker is its last; otherwise up to 99 bytes of data come with it.
                return int(before_marker.size()) + 1 + (random.bounded(3) == 0 ? 0 : random.bounded(100));
            }
            // At most 40 empty ticks are drawn in a row, the longest silence a capture bears. One
            // more could end the transfer by time-out, and the outcome would rightly differ.
            if (empty_run < 40 && random.bounded(4) == 0) {
                ++empty_run;
                return 0;
            }
            empty_run = 0;
            const int left = int(rig.board.out.size());
            switch (random.bounded(4)) {
            case 0:
                return 1;
            case 1:
                return left; // the last chunk with the halt message to spare
            default:
                return 1 + int(random.bounded(300));
            }
        });
        QVERIFY2(outcome == reference, qPrintable(QString("round %1").arg(round)));
    }
}

void tst_transfer_engine::line_noise_before_marker()
{
    Rig rig;
    type_bank_read(rig);
    const QByteArray screen = rig.view.screen;
    // The "noise" here has no capital "P", so the chunk is dropped whole.
    feed(rig, "\x13\x7F\xFF noise");
    // The marker counts even with noise right before it, and that noise is shown, because a chunk
    // with the marker goes to the screen up to and including it.
    feed(rig, "\x0F\xAFP");
    feed(rig, bank_bytes(3, 0).left(48));
    QCOMPARE(rig.view.screen, screen + "\x0F\xAFP");
    QCOMPARE(rig.engine.captured(), 48);
    QCOMPARE(rig.engine.remaining(), 8192 - 48);
}

// A command while a capture runs is refused: nothing is typed into the running
// program, and its bytes go on into the capture.
void tst_transfer_engine::operation_during_capture()
{
    Rig rig;
    rig.engine.start_bank_read(bank3_page0);
    // About 1000 bytes are still to come, many chunks' worth, so the command surely falls inside
    // the capture.
    rig.run_until([&] { return rig.engine.captured() >= 8192 - 1000; });
    const int wire_before = int(rig.board.wire.size());
    const QByteArray screen_before = rig.view.screen;

    QCOMPARE(rig.engine.start_setpoint_read(SetpointHalf::low),
        QStringLiteral("Идёт чтение: следующее возможно после его окончания."));
    QCOMPARE(rig.engine.receive(), Receive::capturing);
    rig.run_until([&] { return rig.idle() && rig.board.out.empty(); });
    QCOMPARE(rig.board.wire.size(), wire_before);
    QVERIFY(rig.view.screen.startsWith(screen_before));
    // After the refusal the screen gets the halt message and nothing else: no echo of a command
    // and no byte of the dump.
    QCOMPARE(rig.view.screen.mid(screen_before.size()), QByteArray(" 000230\r\n@"));
    QCOMPARE(rig.chip_image(1), bank_bytes(3, 0));
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{1});
    QVERIFY(!rig.view.wait_cursor);
}

void tst_transfer_engine::key_presses_in_the_middle_of_a_script()
{
    Rig rig;
    rig.engine.start_bank_read(bank3_page0);
    QByteArray typed_by_engine;
    for (int i = 0; i < 182; ++i) {
        const auto before = rig.board.wire.size();
        rig.tick();
        // Takes just what was written during the tick. The keys go in after this line, so they are
        // on the wire but not in this record.
        typed_by_engine += rig.board.wire.mid(before);
        // After tick 5 the engine has typed CR and "R1/06", 6 bytes, and the key, an "A" with the
        // top bit set, lands there: hence "R1/06A" on the screen below. Tick 100 falls in the dump
        // program.
        if (i == 5 || i == 100) // the operator's keys, between ticks
            rig.board.write_byte(0xC1);
    }
    // The expected bytes are built from a set of scripts of the test's own, filled for bank 3. The
    // engine must have gone on from its place in each script, neither repeating nor skipping a
    // byte because of the keys.
    OdtScripts scripts;
    odt::set_bank_range(scripts, 3);
    QCOMPARE(typed_by_engine,
        wire_of(scripts.r1_cmd) + wire_of(scripts.r4_cmd) + wire_of(odt::set_page_select(scripts, 3, 0))
            + wire_of(OdtScripts::dump_prog));
    QCOMPARE(rig.board.wire.count('\xC1'), 2);
    QVERIFY(rig.view.screen.contains("R1/06A"));
    QVERIFY(rig.run_until([&] { return rig.idle(); }) > 0);
    QCOMPARE(rig.chip_image(1), bank_bytes(3, 0));
}

void tst_transfer_engine::selecting_a_configuration_ends_the_transfer()
{
    Rig rig;
    // Two marks set beforehand: the chip's flag must be gone after the choice, the setpoint byte
    // must still be there.
    rig.store->rom_loaded[0] = 1;
    rig.store->setpoint_block[10] = 0x34;
    rig.engine.start_bank_read(bank3_page0);
    rig.run_until([&] { return rig.engine.captured() > 2000; });
    rig.engine.select_configuration(4);
    QVERIFY(rig.idle());
    QVERIFY(!rig.view.wait_cursor);
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
    QCOMPARE(rig.engine.cell_tags(), device::mem_map_tags(4));
    // The store forgets every chip and records the choice; the setpoints stay.
    QCOMPARE(rig.store->configuration(), 4);
    QCOMPARE(rig.store->rom_loaded[0], std::uint8_t{0});
    QCOMPARE(rig.chip_image(1), QByteArray(8192, '\xFF'));
    QCOMPARE(rig.store->setpoint_block[10], std::uint8_t{0x34});
    // The rest of the dump is dropped, not shown as text, and nothing is typed.
    const QByteArray screen = rig.view.screen;
    const int wire = int(rig.board.wire.size());
    rig.run_until([&] { return !rig.engine.draining(); });
    QCOMPARE(rig.view.screen, screen);
    // At 48 bytes a tick the capture stopped at 2048 bytes at most, which leaves 6144 or more of
    // the dump to drop.
    QVERIFY(rig.view.dropped > 6000);
    QCOMPARE(rig.board.wire.size(), wire);
    QCOMPARE(rig.store->rom_loaded[1], std::uint8_t{0});
    QCOMPARE(rig.chip_image(1), QByteArray(8192, '\xFF'));
}

void tst_transfer_engine::captures_are_reported_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("data_limit"); // the board falls silent after this many bytes; -1 never
    QTest::addColumn<QStringList>("captures");
    QTest::newRow("one bank") << Operation::bank_read << -1 << QStringList{"8192 банк 3, страница 0"};
    QTest::newRow("read all") << Operation::read_all << -1
                              << QStringList{"8192 банк 2, страница 0", "8192 банк 3, страница 0",
                                     "8192 банк 4, страница 0", "8192 банк 5, страница 0",
                                     "8192 банк 6, страница 1", "8192 банк 6, страница 2"};
    QTest::newRow("setpoints, low half")
        << Operation::setpoints_low << -1 << QStringList{"16 уставки 173000-173016"};
    QTest::newRow("setpoints, high half")
        << Operation::setpoints_high << -1 << QStringList{"16 уставки 173020-173036"};
    // The number reported is what came, 700, and not the 8192 asked for.
    QTest::newRow("a bank cut short") << Operation::bank_read << 700 << QStringList{"700 банк 3, страница 0"};
    QTest::newRow("checksum in the board: no capture") << Operation::board_checksum << -1 << QStringList{};
}

// Each capture, whole or cut short, is reported once with the bytes it took from the line.
void tst_transfer_engine::captures_are_reported()
{
    QFETCH(Operation, operation);
    QFETCH(int, data_limit);
    QFETCH(QStringList, captures);
    Rig rig;
    rig.board.data_limit = data_limit;
    start(rig.engine, operation, bank3_page0);
    rig.run_until([&] { return rig.idle() && rig.board.out.empty(); });
    // Runs one tick past the limit on empty ticks after all has ended, so a report made twice
    // would show up in the list.
    for (int i = 0; i <= odt::empty_tick_limit; ++i)
        rig.tick();
    QCOMPARE(rig.view.captures, captures);

    // A capture that a new configuration ends is reported too.
    rig.view.captures.clear();
    rig.board.data_limit = -1;
    rig.engine.start_bank_read(bank3_page0);
    rig.run_until([&] { return rig.engine.captured() >= 1000; });
    // Read before the choice, as it is the count the report must carry. Choosing the same
    // configuration again ends the capture just as another one would.
    const int taken = rig.engine.captured();
    rig.engine.select_configuration(config_1);
    QCOMPARE(rig.view.captures, QStringList{QString::number(taken) + " банк 3, страница 0"});
}

void tst_transfer_engine::a_lost_line_ends_what_runs_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("ticks"); // ticks before the line goes
    QTest::addColumn<QStringList>("captures");
    QTest::newRow("typing R1") << Operation::bank_read << 3 << QStringList{};
    QTest::newRow("typing the program") << Operation::read_all << 100 << QStringList{};
    // At 182 ticks the "P" has just been typed and its echo not yet read, so the engine waits and
    // has no capture to report.
    QTest::newRow("waiting for the marker") << Operation::bank_read << 182 << QStringList{};
    // 29 bytes after the echoed "P" in its chunk of 30, then 7 chunks more.
    QTest::newRow("capturing") << Operation::bank_read << 190 << QStringList{"239 банк 3, страница 0"};
    QTest::newRow("checksum in the board") << Operation::board_checksum << 50 << QStringList{};
    QTest::newRow("setpoints") << Operation::setpoints_low << 20 << QStringList{};
}

// An unplugged adapter: the transfer ends at once as by the time-out, the chip stays
// unread and nothing more is typed.
void tst_transfer_engine::a_lost_line_ends_what_runs()
{
    QFETCH(Operation, operation);
    QFETCH(int, ticks);
    QFETCH(QStringList, captures);
    Rig rig;
    // A fixed chunk makes the captured count exact: 29 + 7 * 30 = 239 for the row cut at 190
    // ticks.
    rig.board.chunk = [] { return 30; };
    rig.store->rom_checksum[1] = 012345;
    start(rig.engine, operation, bank3_page0);
    for (int i = 0; i < ticks; ++i)
        rig.tick();
    // Guards the rows themselves: if an operation had already ended by its tick, the loss would
    // have nothing to end and the checks below would mean little.
    QVERIFY(!rig.idle());
    rig.board.open = false;
    // What the board had queued goes with the port, so nothing is left to arrive after the loss.
    rig.board.out.clear();
    rig.engine.line_lost();
    QVERIFY(rig.idle());
    QVERIFY(!rig.view.wait_cursor);
    // The box says what ended it: the port, not the board.
    QCOMPARE(rig.view.boxes, QStringList{"Порт потерян: связь с МС1201 прервана.|Ошибка"});
    QCOMPARE(rig.view.captures, captures);
    QCOMPARE(rig.view.panel2, QString("(panel 2)"));
    const auto &loaded = rig.store->rom_loaded;
    QVERIFY(std::all_of(loaded.begin(), loaded.end(), [](auto f) { return f == 0; }));
    QCOMPARE(rig.store->rom_checksum[1], std::uint16_t{012345});
    const auto wire = rig.board.wire.size();
    // More ticks than the 182 a whole bank read needs for its typing, so a transfer that started
    // again would be seen on the wire.
    for (int i = 0; i < 200; ++i)
        rig.tick();
    QCOMPARE(rig.board.wire.size(), wire);
    // A second loss, with nothing running, says nothing.
    rig.engine.line_lost();
    QCOMPARE(rig.view.boxes.size(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_transfer_engine)
#include "tst_transfer_engine.moc"
