// Verified reads as the operator meets them: "Считать матобеспечение" through
// the real window, its real serial code and poll driver, on the simulated board
// paced at 9600 baud, in configuration "16" (four chips, banks 3 to 6). Bit
// flips on one read of one chip cost that chip a second read, and the saved
// image is the board's ROM to the byte. (tst_verified_failure: flips on every
// read of one chip.)
#include "image/read_report.h"
#include "sim_window.h"
#include "window_fixtures.h"

#include <QFile>
#include <QRegularExpression>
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

    // Saved after one chip of four: the save names what was not read before it asks for a
    // file, and the report beside the image says the same chip by chip.
    QTemporaryDir dir;
    window_fixtures::AnsweredPrompts prompts;
    prompts.file_name = dir.filePath(QStringLiteral("partial.bin"));
    rig.window->set_save_prompts(prompts);
    prompts.save_with_gaps = false;
    window_fixtures::save_image_button(*rig.window)->click();
    QCOMPARE(prompts.gaps, QStringList{QStringLiteral("Не считаны: микросхемы 2–4, блок уставок.")});
    QCOMPARE(prompts.asked, 0);
    prompts.save_with_gaps = true;
    window_fixtures::save_image_button(*rig.window)->click();
    QCOMPARE(prompts.asked, 1);
    QFile report(image::read_report_path(prompts.file_name));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(u'\n');
    QVERIFY2(lines[4].startsWith(QStringLiteral("Порт: tcp://127.0.0.1:")), qPrintable(lines[4]));
    QCOMPARE(lines[5], QStringLiteral("Конфигурация: 16"));
    QCOMPARE(lines[6], QStringLiteral("Режим: с проверкой"));
    // The chip read: its bank and page, the CRC the board sent, one read of about 9.5 s, proven.
    static const QRegularExpression row(
        QStringLiteral("^ +(\\d+)     3     0     ([0-7]{6})        1 +([\\d.]+)  проверена$"));
    const QRegularExpressionMatch match = row.match(lines[9]);
    QVERIFY2(match.hasMatch(), qPrintable(lines[9]));
    QCOMPARE(match.captured(1).toInt(), rig.chip_at(slot));
    QCOMPARE(match.captured(2).toUInt(nullptr, 8), rig.store().rom_board_crc[rig.chip_at(slot)]);
    QVERIFY2(match.captured(3).toDouble() > 8 && match.captured(3).toDouble() < 13, qPrintable(lines[9]));
    QVERIFY(lines[10].endsWith(QStringLiteral("        0       -  не считана")));
    QCOMPARE(lines.mid(14, 3),
        (QStringList{QStringLiteral("Блок уставок 173000-173016: не считан"),
            QStringLiteral("Блок уставок 173020-173036: не считан"),
            QStringLiteral("Итого: считано микросхем 1 из 4, проверено 1")}));
    rig.host.stop();
    QCOMPARE(rig.host.overruns(), std::uint64_t{0});
}

QTEST_MAIN(tst_verified_reads)
#include "tst_verified_reads.moc"
