// A verified read-all that fails one chip, as the operator meets it: through
// the real window, its real serial code and poll driver, on the simulated board
// paced at 9600 baud, in configuration "16" (four chips, banks 3 to 6). Bit
// flips on every read of one chip leave it red after three reads, the others
// verified, and one box names it; "Считать матобеспечение" then offers that
// chip alone.
#include "device/octal_word.h"
#include "odt/board_crc.h"
#include "sim_window.h"
#include "window_fixtures.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace sim_window;

class tst_verified_failure : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void flips_on_every_read_leave_the_chip_red();
};

void tst_verified_failure::flips_on_every_read_leave_the_chip_red()
{
    const int red_slot = device::slot_of(5, 0);
    const int red = device::tag_chip(device::mem_map_tags(config_16)[red_slot]);
    Rig rig(config_16, flips(0, red));
    rig.map().read_all_button()->click();
    QVERIFY(rig.wait_idle(read_all_seconds));

    for (const int bank : config_16_banks) {
        if (bank != 5)
            verify_verified_cell(rig, device::slot_of(bank, 0));
    }
    const device::DeviceStore &store = rig.store();
    QCOMPARE(store.rom_check[red], device::Check::failed);
    QCOMPARE(store.rom_loaded[red], std::uint8_t{1}); // kept, and saved, as read
    const QString host_sum = device::oct_str(store.rom_checksum[red]);
    QVERIFY(host_sum != device::oct_str(device::bank_checksum(rig.rom_chip(red))));
    // The CRC that the board sent of its chip, kept for the read report.
    QCOMPARE(store.rom_board_crc[red], odt::crc16_t10dif(rig.rom_chip(red)));
    QCOMPARE(rig.cell(red_slot).cell_text(), QStringLiteral("ППЗУ\n\r") + host_sum);
    QCOMPARE(rig.cell(red_slot).palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(rig.cell(red_slot).toolTip().contains(host_sum));
    QVERIFY(rig.cell(red_slot).toolTip().contains(
        QStringLiteral("CRC платы ") + device::octal_word_text(odt::crc16_t10dif(rig.rom_chip(red)))));
    QCOMPARE(rig.panel(1), QStringLiteral("Прочитано: 4, проверено: 3"));
    QMessageBox *box = rig.open_box();
    QVERIFY(box);
    QVERIFY2(box->text().startsWith(QStringLiteral("Не проверено:\nБанк 5 Страница 0: CRC платы ")),
        qPrintable(box->text()));
    box->button(QMessageBox::Ok)->click();

    // "Считать матобеспечение" again offers the chip that is not verified, alone.
    QTimer answer;
    QString asked;
    answer.setInterval(5);
    connect(&answer, &QTimer::timeout, &answer, [&] {
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!question)
            return;
        answer.stop();
        asked = question->text();
        for (QAbstractButton *button : question->buttons()) {
            if (button->text() == QStringLiteral("Только непроверенные"))
                button->click();
        }
    });
    answer.start();
    rig.map().read_all_button()->click();
    QCOMPARE(asked, QStringLiteral("Часть микросхем уже проверена. Считать только непроверенные?"));
    QCOMPARE(rig.engine().slot(), red_slot);
    QVERIFY(!rig.engine().idle());
}

QTEST_MAIN(tst_verified_failure)
#include "tst_verified_failure.moc"
