// The whole tool against the simulated board as a user meets them, at the
// speed of a real line: the board paced at 9600 baud on its own thread behind
// a pseudo-terminal, the window on that pty through its real serial code, and
// its poll driver ticking the engine by itself on the steady clock. The test
// waits while the event loop runs, as the operator does.
#pragma once

#include "app/main_window.h"
#include "app/status_bar.h"
#include "device/mem_cell.h"
#include "device/mem_map_view.h"
#include "image/image_reader.h"
#include "image/read_report.h"
#include "odt/transfer_engine.h"
#include "serial/port_watch.h"
#include "sim/rom_source.h"
#include "sim/sim_host.h"
#include "window_fixtures.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <span>

namespace sim_window {

inline serial::PortList no_system_ports()
{
    return {};
}

struct Rig {
    sim::BoardContents contents;
    sim::SimHost host;
    std::unique_ptr<app::MainWindow> window;

    // Configuration `config_index` on both sides, the board paced, with `faults`; behind a
    // pseudo-terminal, or `over_tcp` as a network serial server on the loopback.
    Rig(int config_index, const sim::FaultOptions &faults, bool over_tcp = false)
        : Rig(sim::synthetic_contents(config_index), config_index, faults, over_tcp)
    {
    }
    // The same with a board of `board_contents`.
    Rig(const sim::BoardContents &board_contents, int config_index, const sim::FaultOptions &faults,
        bool over_tcp = false)
        : contents(board_contents)
    {
        sim::BoardOptions board;
        board.contents = contents;
        board.faults = faults;
        const std::string path = over_tcp ? host.start_tcp(board) : host.start(board);
        if (path.empty())
            qFatal("the simulated board did not start: %s", host.error().c_str());
        window = std::make_unique<app::MainWindow>(
            QStringList{QStringLiteral("--port"), QString::fromStdString(path)}, no_system_ports);
        window_fixtures::choose_configuration(map(), config_index);
    }
    // The window goes first, closing its port while the board is still there.
    ~Rig() { window.reset(); }

    const odt::TransferEngine &engine() const { return window->engine(); }
    const device::DeviceStore &store() const { return window->store(); }
    device::MemMapView &map() const { return *window_fixtures::mem_map_view(*window); }
    device::MemCell &cell(int slot) const { return *map().cell(slot); }
    QString panel(int index) const { return window_fixtures::status_bar(*window)->text(index); }
    int chip_at(int slot) const { return device::tag_chip(engine().cell_tags()[slot]); }
    std::span<const std::uint8_t> rom_chip(int chip) const
    {
        return std::span(contents.rom)
            .subspan(static_cast<std::size_t>(chip) * device::chip_size, device::chip_size);
    }
    // The box the engine opened last and nobody has answered yet.
    QMessageBox *open_box() const
    {
        const auto boxes = window->findChildren<QMessageBox *>();
        return boxes.isEmpty() ? nullptr : boxes.last();
    }
    // Runs the event loop until the transfer is over, `seconds` at most.
    bool wait_idle(int seconds)
    {
        return QTest::qWaitFor([&] { return engine().idle(); }, seconds * 1000);
    }
};

// Configuration "16": its chips in slot order, one a bank, each on page 0.
inline constexpr int config_16 = 15;
inline constexpr int config_16_banks[] = {3, 4, 5, 6};
// One chip at 9600 baud takes 8.5 s; a read-all with its second and third reads, a minute.
inline constexpr int read_all_seconds = 90;

// A bit flipped in 1 % of the bytes that the program runs send, narrowed as sim::FaultOptions says.
inline sim::FaultOptions flips(std::uint32_t run, int chip)
{
    sim::FaultOptions faults;
    faults.flip_fraction = 0.01;
    faults.seed = 1201;
    faults.run = run;
    faults.chip = chip;
    return faults;
}

// The cell of `slot` shows its chip verified, with the board's own sum of the chip.
inline void verify_verified_cell(const Rig &rig, int slot)
{
    const int chip = rig.chip_at(slot);
    const QString sum = device::oct_str(device::bank_checksum(rig.rom_chip(chip)));
    QCOMPARE(rig.store().rom_check[chip], device::Check::verified);
    QCOMPARE(rig.cell(slot).cell_text(), QStringLiteral("ППЗУ\n\r") + sum);
    QCOMPARE(rig.cell(slot).palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QCOMPARE(rig.cell(slot).toolTip(), QStringLiteral("Проверено: ") + sum);
}

// "Считать матобеспечение" through the window: every chip of the configuration
// verified, and the full image file saved then holds the board's ROM to the byte.
inline void read_all_verified_and_saved(Rig &rig, int seconds)
{
    rig.map().read_all_button()->click();
    QVERIFY(rig.wait_idle(seconds));
    int chips = 0;
    for (int slot = device::first_tagged_slot(rig.engine().cell_tags(), 0); slot >= 0;
         slot = device::first_tagged_slot(rig.engine().cell_tags(), slot + 1)) {
        verify_verified_cell(rig, slot);
        ++chips;
    }
    QCOMPARE(rig.panel(1), QStringLiteral("Прочитано: %1, проверено: %1").arg(chips));
    QVERIFY(!rig.open_box());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    window_fixtures::AnsweredPrompts prompts;
    prompts.file_name = dir.filePath(QStringLiteral("image.bin"));
    rig.window->set_save_prompts(prompts);
    window_fixtures::save_image_button(*rig.window)->click();
    QCOMPARE(prompts.failures, QStringList());
    // Everything the image holds was read and proven: nothing to ask, and the report says so.
    QCOMPARE(prompts.gaps, QStringList());
    QFile report_file(image::read_report_path(prompts.file_name));
    QVERIFY(report_file.open(QIODevice::ReadOnly));
    const std::optional<image::ReadReport> report
        = image::parse_read_report(QString::fromUtf8(report_file.readAll()));
    QVERIFY(report);
    QCOMPARE(int(report->chips.size()), chips);
    for (const image::ChipReadRecord &chip : report->chips)
        QCOMPARE(chip.state, image::ReadState::verified);
    QCOMPARE(report->setpoints, (std::array{image::ReadState::verified, image::ReadState::verified}));
    QFile file(prompts.file_name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const image::DecodedImage decoded = image::decode_image(
        {reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
    QVERIFY(!decoded.error);
    for (int slot = device::first_tagged_slot(rig.engine().cell_tags(), 0); slot >= 0;
         slot = device::first_tagged_slot(rig.engine().cell_tags(), slot + 1)) {
        const std::span<const std::uint8_t> saved = decoded.contents.chip(rig.chip_at(slot));
        const std::span<const std::uint8_t> rom = rig.rom_chip(rig.chip_at(slot));
        QVERIFY2(std::equal(saved.begin(), saved.end(), rom.begin(), rom.end()),
            qPrintable(QString::number(rig.chip_at(slot))));
    }
    for (int k = 0; k < device::setpoint_words; ++k)
        QCOMPARE(decoded.contents.setpoint_word(k), rig.contents.setpoints[k]);
}

} // namespace sim_window
