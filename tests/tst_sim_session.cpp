// The whole tool against the simulated board, as a user meets them: the board
// runs on its own thread behind a pseudo-terminal (SimHost) and the window
// opens that pty through its real serial code. The test is the poll timer: it
// runs the window's poll_port() in a tight loop, and before a tick it waits
// (with a deadline) only for an answer that must come: the echo of the byte the
// last tick typed, or the data of a capture. Each tick is 50 ms after the last
// on the window's clock. So a read in the plain mode takes its
// protocol's number of ticks and no more real time than the board needs.
#include "app/main_window.h"
#include "app/save_actions.h"
#include "app/status_bar.h"
#include "device/mem_cell.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "image/image_reader.h"
#include "odt/poll_driver.h"
#include "odt/transfer_engine.h"
#include "serial/comport.h"
#include "serial/port_watch.h"
#include "sim/rom_source.h"
#include "sim/sim_host.h"
#include "tick_fixtures.h"
#include "window_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using tick_fixtures::send_position;
using tick_fixtures::SendPosition;
using tick_fixtures::typed_byte;
using window_fixtures::AnsweredPrompts;
using window_fixtures::choose_configuration;
using window_fixtures::choose_from_cell_menu;

constexpr int answer_ms = 5000;

serial::PortList no_system_ports()
{
    return {};
}

std::span<const std::uint8_t> synthetic_chip(int chip)
{
    static const std::vector<std::uint8_t> rom = sim::synthetic_rom();
    return std::span(rom).subspan(static_cast<std::size_t>(chip) * device::chip_size, device::chip_size);
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

sim::BoardOptions unpaced_board(int config_index, const sim::FaultOptions &faults = {})
{
    sim::BoardOptions board;
    board.contents = sim::synthetic_contents(config_index);
    board.paced = false;
    board.faults = faults;
    return board;
}

// The window on the simulated board's pty, with its timer stopped: the test ticks.
struct SimRig {
    sim::SimHost host;
    std::unique_ptr<app::MainWindow> window;
    bool answer_due = false;
    odt::TransferTime now{};

    explicit SimRig(const sim::BoardOptions &board)
    {
        const std::string path = host.start(board);
        if (path.empty())
            qFatal("the simulated board did not start: %s", host.error().c_str());
        window = std::make_unique<app::MainWindow>(
            QStringList{QStringLiteral("--port"), QString::fromStdString(path)}, no_system_ports);
        window_fixtures::verified_read_action(*window)->setChecked(false);
        window_fixtures::poll_driver(*window).stop();
        window_fixtures::poll_driver(*window).set_clock([this] { return now; });
    }
    // The window goes first, closing its port while the board is still there.
    ~SimRig() { window.reset(); }

    const odt::TransferEngine &engine() const { return window->engine(); }
    const device::DeviceStore &store() const { return window->store(); }
    device::MemMapView &map() const { return *window_fixtures::mem_map_view(*window); }
    device::MemCell &cell(int slot) const { return *map().cell(slot); }
    serial::ComPort &port() const { return window->port(); }

    // One poll tick; false when an answer that must come did not.
    bool tick(bool wait_for_answer)
    {
        if (wait_for_answer && !port().wait_for_bytes(1, answer_ms))
            return false;
        const SendPosition before = send_position(engine());
        now += odt::poll_interval;
        window->poll_port();
        // The console answers every key but a blank, which it ignores without a word.
        const std::optional<std::uint8_t> typed = typed_byte(before, send_position(engine()));
        answer_due = typed && *typed != ' ';
        return true;
    }
    bool tick() { return tick(answer_due || engine().receive() != odt::TransferEngine::Receive::terminal); }

    // Ticks until done() holds; false when the board failed to answer or `limit` ticks passed.
    bool run_until(const std::function<bool()> &done, int limit = 5000)
    {
        return tick_fixtures::run_until([this] { return tick(); }, done, limit) > 0;
    }

    // Ticks, each after more of the board's output, until done(): for output the
    // test knows is still on its way after the tool has stopped typing.
    bool receive_until(const std::function<bool()> &done)
    {
        while (!done()) {
            if (!tick(true))
                return false;
        }
        return true;
    }

    bool idle() const { return engine().idle() && !QGuiApplication::overrideCursor(); }

    // The slots of the map's ROM cells, in map order.
    std::vector<int> rom_slots() const
    {
        std::vector<int> rom_cells;
        for (int slot = 0; slot < device::map_slots; ++slot) {
            if (engine().cell_tags()[slot] != 0)
                rom_cells.push_back(slot);
        }
        return rom_cells;
    }
    int chip_at(int slot) const { return device::tag_chip(engine().cell_tags()[slot]); }

    // Has the board sum the chip in `slot` and returns the R0 it prints, or -1.
    int board_checksum(int slot)
    {
        choose_from_cell_menu(map(), slot, &device::MemMapView::board_checksum_action);
        static const QRegularExpression printed(QStringLiteral("R0/([0-7]{6}) "));
        QRegularExpressionMatch match;
        const bool shown = run_until([&] { return idle(); }) && receive_until([&] {
            match = printed.match(window->terminal_screen().text());
            return match.hasMatch();
        });
        return shown ? match.captured(1).toInt(nullptr, 8) : -1;
    }

    QString panel(int index) const { return window_fixtures::status_bar(*window)->text(index); }
};

void verify_rom_cell(const SimRig &rig, int slot, std::uint16_t checksum, bool loaded)
{
    const device::MemCell &cell = rig.cell(slot);
    QCOMPARE(cell.cell_text(), QStringLiteral("ППЗУ\n\r") + device::oct_str(checksum));
    QCOMPARE(cell.palette().color(QPalette::WindowText), loaded ? QColor(0, 128, 0) : QColor(0, 0, 255));
    QCOMPARE(rig.store().rom_loaded[rig.chip_at(slot)], std::uint8_t(loaded));
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the time-out box when it opens, noting what it said.
struct BoxWatcher {
    QTimer timer;
    QString text, caption;

    BoxWatcher()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            caption = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        timer.start();
    }
};

} // namespace

class tst_sim_session : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void sim_option_data();
    void sim_option();
    void reads_and_saves_a_configuration_data();
    void reads_and_saves_a_configuration();
    void silent_board_ends_the_run();
    void line_noise_shows_in_the_checksums();
};

void tst_sim_session::sim_option_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("config_item");
    QTest::newRow("--sim") << QStringList{"--sim", "--port", "/dev/ttyVELESTRA"} << 1;
    QTest::newRow("--sim-config 13") << QStringList{"--sim-config", "13"} << 13;
    QTest::newRow("--sim-config 23 is ignored") << QStringList{"--sim", "--sim-config", "23"} << 1;
}

// "--sim" as a newcomer starts it: the board, paced like a real line, is the
// first port and the one opened, and it answers the keys typed at its console.
void tst_sim_session::sim_option()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, config_item);
    auto window = std::make_unique<app::MainWindow>(arguments, [] {
        return serial::PortList{{QStringLiteral("/dev/ttyS0"), {}}};
    });
    window_fixtures::poll_driver(*window).stop();
    const QString sim_port = window_fixtures::port_chooser(*window)->itemText(0);
    QVERIFY2(sim_port.startsWith(QStringLiteral("/dev/pts/")), qPrintable(sim_port));
    QCOMPARE(window_fixtures::port_chooser(*window)->currentIndex(), 0);
    QVERIFY(!window_fixtures::port_chooser(*window)->itemData(0, Qt::ToolTipRole).toString().isEmpty());
    QStringList ports{sim_port};
    if (arguments.contains(QStringLiteral("--port")))
        ports.append(QStringLiteral("/dev/ttyVELESTRA"));
    ports.append(QStringLiteral("/dev/ttyS0"));
    ports.append(QStringLiteral("Сетевой порт…"));
    for (int i = 0; i < ports.size(); ++i)
        QCOMPARE(window_fixtures::port_chooser(*window)->itemText(i), ports[i]);
    QCOMPARE(window_fixtures::port_chooser(*window)->count(), ports.size());
    QCOMPARE(window_fixtures::status_bar(*window)->text(0), QStringLiteral("Порт открыт"));

    // The map starts with the board's configuration.
    device::MemMapView &map = *window_fixtures::mem_map_view(*window);
    QCOMPARE(map.selected_configuration(), config_item - 1);

    // Typed by hand, a key at a time: select the page of the map's first ROM cell
    // and open the first word of its bank. The board prints the chip's word.
    const int slot = device::first_tagged_slot(window->engine().cell_tags(), 0);
    QVERIFY(slot >= 0);
    const std::int32_t tag = map.cell(slot)->tag();
    const int bank = device::tag_bank(tag);
    const int chip = device::tag_chip(tag);
    const QByteArray keys = "\r" + QByteArray(bank <= 4 ? "177772/" : "177770/")
        + QByteArray::number(device::tag_page(tag)) + "\r" + QByteArray::number(bank * 020000, 8) + "/";
    // A key is typed only when the console has answered the last one in full, as
    // a person would: the line is paced, and a key that comes while the console is
    // still printing waits in the receiver, where the next one would overwrite it.
    // Whatever the board said before the window looked is out of the way first.
    while (window->port().wait_for_bytes(1, 20))
        window->poll_port();
    for (const char key : keys) {
        window->port().write_byte(static_cast<std::uint8_t>(key == '\r' ? 0x8D : key));
        // CR: CR LF "@"; "/": the echo, six digits and a blank; anything else: its echo.
        const int answer = key == '\r' ? 3 : key == '/' ? 8 : 1;
        QVERIFY(window->port().wait_for_bytes(answer, answer_ms));
        window->poll_port();
    }
    const auto word = static_cast<std::uint16_t>(synthetic_chip(chip)[0] | synthetic_chip(chip)[1] << 8);
    QCOMPARE(window->terminal_screen().line(15),
        "*" + QString::number(bank * 020000, 8) + "/" + QStringLiteral("%1 ").arg(word, 6, 8, QChar('0')));

    // Closing the window stops the board: its pseudo-terminal is gone.
    window->close();
    QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(sim_port); }, answer_ms));
}

void tst_sim_session::reads_and_saves_a_configuration_data()
{
    QTest::addColumn<int>("config_index");
    QTest::addColumn<int>("chips");
    QTest::newRow("1") << 0 << 6;
    QTest::newRow("13") << 12 << 16;
}

void tst_sim_session::reads_and_saves_a_configuration()
{
    QFETCH(int, config_index);
    QFETCH(int, chips);
    SimRig rig(unpaced_board(config_index));
    QCOMPARE(rig.panel(0), QStringLiteral("Порт открыт"));
    choose_configuration(rig.map(), config_index);
    const std::vector<int> rom_cells = rig.rom_slots();
    QCOMPARE(int(rom_cells.size()), chips);

    // All the software.
    rig.map().read_all_button()->click();
    QVERIFY(QGuiApplication::overrideCursor());
    const auto &store = rig.store();
    QVERIFY(rig.run_until([&] {
        return rig.idle() && std::all_of(rom_cells.begin(), rom_cells.end(), [&](int s) {
            return store.rom_loaded[rig.chip_at(s)] == 1;
        });
    }));
    for (const int slot : rom_cells) {
        const int chip = rig.chip_at(slot);
        QVERIFY2(same_bytes(store.chip(chip), synthetic_chip(chip)), qPrintable(QString::number(chip)));
        verify_rom_cell(rig, slot, device::bank_checksum(synthetic_chip(chip)), true);
    }
    QCOMPARE(rig.panel(1), odt::bank_page_text(rig.engine().cell_tags()[rom_cells.back()]));
    QCOMPARE(rig.panel(2), QString());

    // Both halves of the setpoint block.
    window_fixtures::tool_tabs(*rig.window)->setCurrentIndex(1);
    window_fixtures::setpoint_view(*rig.window)->read_button(device::SetpointHalf::low)->click();
    QVERIFY(rig.run_until([&] { return rig.idle(); }));
    window_fixtures::setpoint_view(*rig.window)->read_button(device::SetpointHalf::high)->click();
    QVERIFY(rig.run_until([&] { return rig.idle(); }));
    const auto setpoints = sim::synthetic_contents(config_index).setpoints;
    for (int k = 0; k < device::setpoint_words; ++k) {
        QCOMPARE(store.setpoint_word(k), setpoints[static_cast<std::size_t>(k)]);
        QCOMPARE(window_fixtures::setpoint_view(*rig.window)->field(k)->text(),
            device::oct_str(setpoints[static_cast<std::size_t>(k)]));
    }

    // The board's own sum of the last chip, printed as R0, is the map's checksum.
    window_fixtures::tool_tabs(*rig.window)->setCurrentIndex(0);
    const int last = rom_cells.back();
    const int r0 = rig.board_checksum(last);
    QCOMPARE(r0, int(store.rom_checksum[rig.chip_at(last)]));
    verify_rom_cell(rig, last, static_cast<std::uint16_t>(r0), true);

    // The full image file holds what the board holds.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    AnsweredPrompts prompts;
    prompts.unsaved_answer = app::UnsavedAnswer::discard;
    prompts.file_name = dir.filePath(QStringLiteral("image.bin"));
    rig.window->set_save_prompts(prompts);
    window_fixtures::save_image_button(*rig.window)->click();
    QCOMPARE(prompts.failures, QStringList());
    const QByteArray file = read_all(prompts.file_name);
    const image::DecodedImage decoded = image::decode_image(
        {reinterpret_cast<const std::uint8_t *>(file.constData()), static_cast<std::size_t>(file.size())});
    QVERIFY2(!decoded.error, decoded.error ? qPrintable(image::describe(*decoded.error)) : "");
    QCOMPARE(int(decoded.contents.header[0]), config_index);
    for (int chip = 0; chip < device::chip_count; ++chip) {
        const bool in_map
            = std::any_of(rom_cells.begin(), rom_cells.end(), [&](int s) { return rig.chip_at(s) == chip; });
        if (in_map)
            QVERIFY2(same_bytes(decoded.contents.chip(chip), synthetic_chip(chip)),
                qPrintable(QString::number(chip)));
        else
            QVERIFY(std::all_of(decoded.contents.chip(chip).begin(), decoded.contents.chip(chip).end(),
                [](std::uint8_t b) { return b == 0xFF; }));
    }
    for (int k = 0; k < device::setpoint_words; ++k)
        QCOMPARE(decoded.contents.setpoint_word(k), setpoints[static_cast<std::size_t>(k)]);
}

// The board falls silent 3000 bytes into the second chip of a read-all: after
// 41 empty ticks the run ends with the box, and that chip stays unread.
void tst_sim_session::silent_board_ends_the_run()
{
    constexpr int silent_at = 3000;
    sim::FaultOptions faults;
    faults.silent_after = device::chip_size + silent_at;
    SimRig rig(unpaced_board(0, faults));
    const std::vector<int> rom_cells = rig.rom_slots();
    const int first = rig.chip_at(rom_cells[0]);
    const int second = rig.chip_at(rom_cells[1]);
    BoxWatcher watcher;

    rig.map().read_all_button()->click();
    QVERIFY(rig.run_until(
        [&] { return rig.engine().slot() == rom_cells[1] && rig.engine().captured() == silent_at; }));
    // One share at a time: the run's, on the progress line; panel 2 stays empty.
    QVERIFY2(window_fixtures::status_bar(*rig.window)
                 ->progress_line()
                 ->text()
                 .startsWith(QStringLiteral("Микросхема 2 из 6 · ")),
        qPrintable(window_fixtures::status_bar(*rig.window)->progress_line()->text()));
    QCOMPARE(rig.panel(2), QString());
    // Nothing comes any more: 40 empty ticks are patience, the 41st ends the run.
    for (int i = 0; i < odt::empty_tick_limit; ++i)
        QVERIFY(rig.tick(false));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(watcher.text, QString());
    QVERIFY(rig.tick(false));
    // The box does not hold up the tick that opened it; the watcher answers it.
    QTRY_COMPARE(watcher.text, QStringLiteral("Нет данных от МС1201."));
    QCOMPARE(watcher.caption, QStringLiteral("Ошибка"));
    QVERIFY(rig.idle());
    QCOMPARE(rig.panel(2), QString());

    const auto &store = rig.store();
    verify_rom_cell(rig, rom_cells[0], device::bank_checksum(synthetic_chip(first)), true);
    verify_rom_cell(rig, rom_cells[1], 0xFFFF, false);
    QVERIFY(same_bytes(store.chip(second).first(silent_at), synthetic_chip(second).first(silent_at)));
    for (std::size_t i = 2; i < rom_cells.size(); ++i)
        verify_rom_cell(rig, rom_cells[i], 0xFFFF, false);
    // The run does not go on by itself.
    for (int i = 0; i < 3; ++i)
        QVERIFY(rig.tick(false));
    QVERIFY(rig.idle());
}

// Bits flipped on the line: the host's checksum of what came is not the
// board's own sum of the chip, which the board prints as R0.
void tst_sim_session::line_noise_shows_in_the_checksums()
{
    sim::FaultOptions faults;
    faults.flip_fraction = 0.01;
    faults.seed = 1201;
    SimRig rig(unpaced_board(0, faults));
    const int slot = rig.rom_slots()[0];
    const int chip = rig.chip_at(slot);
    const auto &store = rig.store();

    choose_from_cell_menu(rig.map(), slot, &device::MemMapView::read_bank_action);
    QVERIFY(rig.run_until([&] { return rig.idle() && store.rom_loaded[chip] == 1; }));
    const std::uint16_t host_sum = device::bank_checksum(store.chip(chip));
    const std::uint16_t true_sum = device::bank_checksum(synthetic_chip(chip));
    QVERIFY(!same_bytes(store.chip(chip), synthetic_chip(chip)));
    QVERIFY(host_sum != true_sum);
    verify_rom_cell(rig, slot, host_sum, true);

    const int r0 = rig.board_checksum(slot);
    QCOMPARE(r0, int(true_sum));
    // The map keeps the host's checksum: the operator sees the two differ.
    verify_rom_cell(rig, slot, host_sum, true);
}

QTEST_MAIN(tst_sim_session)
#include "tst_sim_session.moc"
