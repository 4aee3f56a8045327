// The whole tool against a board at the far end of a pseudo-terminal: the
// window opens the pty's slave as its port through the real serial code, and
// each poll tick runs the window's own poll_port(). The board is the scripted
// console of the ODT tests, fed with what the tool typed and answering through
// the pty. The test ticks by hand, one tick as soon as the board's answer is
// in, each 50 ms after the last on the window's clock, so a read in the
// plain mode takes its exact number of ticks and no real time.
#include "app/chip_viewer.h"
#include "app/main_window.h"
#include "app/save_actions.h"
#include "app/status_bar.h"
#include "app/terminal_view.h"
#include "device/mem_cell.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "image/file_save.h"
#include "image/image_record.h"
#include "odt/poll_driver.h"
#include "odt/transfer_engine.h"
#include "serial/comport.h"
#include "serial/port_watch.h"

#include "pseudo_terminal.h"
#include "tick_fixtures.h"
#include "tst_odt_board.h"
#include "window_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using odt_test::bank_bytes;
using odt_test::octal6;
using window_fixtures::AnsweredPrompts;
using window_fixtures::choose_configuration;
using window_fixtures::choose_from_cell_menu;

namespace {

serial::PortList no_system_ports()
{
    return {};
}

// One ROM cell of configuration "1": where it sits and what the board holds there.
struct Chip {
    int chip, bank, page;
    int slot() const { return device::slot_of(bank, page); }
    QByteArray board_bytes() const { return bank_bytes(bank, page); }
};
constexpr std::array<Chip, 6> config_1_chips{
    {{0, 2, 0}, {1, 3, 0}, {2, 4, 0}, {3, 5, 0}, {4, 6, 1}, {5, 6, 2}}};

std::uint16_t checksum_of(const QByteArray &bytes)
{
    return device::bank_checksum(
        {reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
}

QByteArray bytes_of(std::span<const std::uint8_t> span)
{
    return QByteArray(reinterpret_cast<const char *>(span.data()), static_cast<int>(span.size()));
}

bool wait_cursor_on()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// The window on a pty whose master side plays the board.
struct BoardRig {
    PseudoTerminal line;
    odt_test::ScriptedBoard board;
    std::unique_ptr<app::MainWindow> window;
    // The most the board gets across the line in one tick: 48 bytes is what 9600 baud
    // carries in 50 ms; the tick's read takes up to 1024.
    int chunk = serial::read_chunk;
    odt::TransferTime now{};

    explicit BoardRig(const QStringList &more_arguments = {})
    {
        window = std::make_unique<app::MainWindow>(
            QStringList{QStringLiteral("--port"), line.slave_path()} + more_arguments, no_system_ports);
        window_fixtures::verified_read_action(*window)->setChecked(false);
        // The test is the clock.
        window_fixtures::poll_driver(*window).stop();
        window_fixtures::poll_driver(*window).set_clock([this] { return now; });
    }

    const odt::TransferEngine &engine() const { return window->engine(); }
    const device::DeviceStore &store() const { return window->store(); }
    QByteArray chip_in_store(int chip) const { return bytes_of(store().chip(chip)); }
    device::MemMapView &map() const { return *window_fixtures::mem_map_view(*window); }
    device::MemCell &cell(int slot) const { return *map().cell(slot); }

    // One poll tick. First the board takes what the tool typed so far and the
    // tool's port is given at most one tick's read of the board's answer.
    bool tick()
    {
        for (const char c : line.read_available())
            board.write_byte(static_cast<std::uint8_t>(c));
        const int n = std::min(static_cast<int>(board.out.size()), chunk);
        if (n > 0) {
            QByteArray bytes;
            for (int i = 0; i < n; ++i) {
                bytes.append(static_cast<char>(board.out.front()));
                board.out.pop_front();
            }
            line.write(bytes);
            if (!window->port().wait_for_bytes(n, 5000))
                return false;
        }
        now += odt::poll_interval;
        window->poll_port();
        return true;
    }

    // Ticks until done() holds; false when the line failed or `limit` ticks passed.
    bool run_until(const std::function<bool()> &done, int limit = 3000)
    {
        return tick_fixtures::run_until([this] { return tick(); }, done, limit) > 0;
    }

    bool idle() const { return engine().idle(); }

    QString screen_text() const { return window->terminal_screen().text(); }
};

void verify_rom_cell(const BoardRig &rig, const Chip &c, std::uint16_t checksum, bool loaded)
{
    const device::MemCell &cell = rig.cell(c.slot());
    QCOMPARE(cell.tag(), device::cell_tag(c.chip, c.bank, c.page));
    QCOMPARE(cell.cell_text(), QStringLiteral("ППЗУ\n\r") + device::oct_str(checksum));
    QCOMPARE(cell.palette().color(QPalette::WindowText), loaded ? QColor(0, 128, 0) : QColor(0, 0, 255));
    QCOMPARE(rig.store().rom_loaded[c.chip], std::uint8_t(loaded));
}

struct Run {
    int code = -1;
    QString out;
};

Run image_tool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(VELESTRA_BUILD_DIR "/velestra-image"), args);
    Run r;
    if (process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit)
        r.code = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    return r;
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_window_transfer : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void reads_the_board_through_the_port();
    void silent_board_times_out_with_a_box();
    void selecting_a_configuration_ends_a_capture();
    void another_configuration_under_a_run_says_it_stops();
    void saves_what_was_read();
    void a_report_that_cannot_be_written_is_named();
    void setpoints_read_alone_are_not_dropped_unasked();
    void unsaved_chips_are_not_dropped_unasked_data();
    void unsaved_chips_are_not_dropped_unasked();
    void a_port_lost_under_a_read_data();
    void a_port_lost_under_a_read();
    void logs_a_session_with_a_read();
    void a_log_that_cannot_be_written_is_told();
    void an_open_viewer_follows_the_read();
};

void tst_window_transfer::reads_the_board_through_the_port()
{
    BoardRig rig;
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(0), QStringLiteral("Порт открыт"));
    const Chip bank3 = config_1_chips[1];

    // One bank, from the cell's menu.
    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::read_bank_action);
    QVERIFY(wait_cursor_on());
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(1), QStringLiteral("Банк 3 Страница 0"));
    QVERIFY(rig.run_until([&] { return rig.idle() && rig.store().rom_loaded[1]; }));
    QCOMPARE(rig.chip_in_store(1), bank3.board_bytes());
    verify_rom_cell(rig, bank3, checksum_of(bank3.board_bytes()), true);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(2), QString());
    // The board's echo of the typed scripts is on the screen, the dump is not.
    QVERIFY(rig.screen_text().contains(QStringLiteral("R7/200")));

    // All the software of the configuration: six chips, one after the other.
    rig.map().read_all_button()->click();
    QVERIFY(wait_cursor_on());
    QVERIFY(rig.run_until([&] {
        const auto &loaded = rig.store().rom_loaded;
        return rig.idle() && std::all_of(loaded.begin(), loaded.begin() + 6, [](auto f) { return f == 1; });
    }));
    for (const Chip &c : config_1_chips) {
        QCOMPARE(rig.chip_in_store(c.chip), c.board_bytes());
        verify_rom_cell(rig, c, checksum_of(c.board_bytes()), true);
    }
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(1), QStringLiteral("Банк 6 Страница 2"));

    // Both halves of the setpoint block, from the setpoint tab.
    window_fixtures::tool_tabs(*rig.window)->setCurrentIndex(1);
    window_fixtures::setpoint_view(*rig.window)->read_button(device::SetpointHalf::low)->click();
    QVERIFY(rig.run_until([&] { return rig.idle() && !QGuiApplication::overrideCursor(); }));
    window_fixtures::setpoint_view(*rig.window)->read_button(device::SetpointHalf::high)->click();
    QVERIFY(wait_cursor_on());
    QVERIFY(rig.run_until([&] { return rig.idle() && !QGuiApplication::overrideCursor(); }));
    for (int k = 0; k < device::setpoint_words; ++k) {
        const int addr = 0173000 + 2 * k;
        const auto word = static_cast<std::uint16_t>(odt_test::board_memory(addr, rig.board.page_hi)
            | odt_test::board_memory(addr + 1, rig.board.page_hi) << 8);
        QCOMPARE(rig.store().setpoint_word(k), word);
        QCOMPARE(window_fixtures::setpoint_view(*rig.window)->field(k)->text(), device::oct_str(word));
    }

    // The board sums the bank of chip 4 itself and prints R0: the map shows the same sum.
    const Chip bank6 = config_1_chips[4];
    choose_from_cell_menu(rig.map(), bank6.slot(), &device::MemMapView::board_checksum_action);
    QVERIFY(wait_cursor_on());
    QVERIFY(rig.run_until([&] { return rig.idle() && !QGuiApplication::overrideCursor(); }));
    // The last CR of the script still has to be answered; the console's "@" shows as "*".
    QVERIFY(rig.run_until([&] { return rig.window->terminal_screen().line(15) == QStringLiteral("*"); }));
    const std::uint16_t board_sum = static_cast<std::uint16_t>(rig.board.r0);
    QCOMPARE(board_sum, checksum_of(bank6.board_bytes()));
    QCOMPARE(rig.window->terminal_screen().line(14),
        QStringLiteral("*  R0/") + QString::fromLatin1(octal6(board_sum)) + QStringLiteral(" \r"));
    verify_rom_cell(rig, bank6, board_sum, true);
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(1), QStringLiteral("Банк 6 Страница 1"));
}

void tst_window_transfer::silent_board_times_out_with_a_box()
{
    BoardRig rig;
    rig.board.data_limit = 300;
    rig.chunk = 48;
    const Chip bank3 = config_1_chips[1];

    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::read_bank_action);
    QVERIFY(rig.run_until([&] { return rig.engine().captured() == 300; }));
    // The bank's share on the progress line alone, not in panel 2 as well.
    QVERIFY2(window_fixtures::status_bar(*rig.window)
                 ->progress_line()
                 ->text()
                 .startsWith(QStringLiteral("Банк 3 Страница 0 · ")),
        qPrintable(window_fixtures::status_bar(*rig.window)->progress_line()->text()));
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(2), QString());
    // 40 empty ticks are patience; the 41st ends the read.
    for (int i = 0; i < odt::empty_tick_limit; ++i)
        QVERIFY(rig.tick());
    QVERIFY(wait_cursor_on());
    QVERIFY(!rig.window->findChild<QMessageBox *>());
    QVERIFY(rig.tick());
    auto *box = rig.window->findChild<QMessageBox *>();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Нет данных от МС1201."));
    QCOMPARE(box->windowTitle(), QStringLiteral("Ошибка"));
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(2), QString());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The box waits for its OK without holding up the ticks, which see the terminal.
    rig.board.send("HELLO");
    QVERIFY(rig.tick());
    QVERIFY(rig.window->terminal_screen().line(15).endsWith(QStringLiteral("HELLO")));
    QVERIFY(box->isVisible());
    box->button(QMessageBox::Ok)->click();
    QVERIFY(rig.idle());
    // The chip stays unread, with its old checksum; what came is kept.
    verify_rom_cell(rig, bank3, 0xFFFF, false);
    QCOMPARE(rig.chip_in_store(1).left(300), bank3.board_bytes().left(300));
}

void tst_window_transfer::selecting_a_configuration_ends_a_capture()
{
    BoardRig rig;
    AnsweredPrompts prompts;
    rig.window->set_save_prompts(prompts);
    const Chip bank3 = config_1_chips[1];
    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::read_bank_action);
    QVERIFY(rig.run_until([&] { return rig.engine().captured() >= 2048; }));
    QCOMPARE(rig.engine().receive(), odt::TransferEngine::Receive::capturing);
    QVERIFY(wait_cursor_on());

    // Asked first, since the read would stop; "Отмена" keeps the read and the configuration.
    prompts.stop_read = false;
    choose_configuration(rig.map(), 4);
    QCOMPARE(prompts.stop_read_questions, 1);
    QCOMPARE(rig.map().selected_configuration(), 0);
    QCOMPARE(rig.engine().receive(), odt::TransferEngine::Receive::capturing);
    QVERIFY(rig.run_until([&] { return rig.engine().captured() >= 3072; }));

    // The same configuration again: the redrawn map puts chip 1 back in the same slot, where
    // the read would otherwise go on filling it.
    prompts.stop_read = true;
    choose_configuration(rig.map(), 0);
    QCOMPARE(prompts.stop_read_questions, 2);
    QVERIFY(rig.idle());
    QVERIFY(!QGuiApplication::overrideCursor());
    // Nothing of the stopped read stays on the status bar.
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(1), QString());
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(2), QString());
    QCOMPARE(
        window_fixtures::status_bar(*rig.window)->message_line()->text(), QStringLiteral("Чтение прервано"));
    QVERIFY(window_fixtures::status_bar(*rig.window)->progress_line()->isHidden());

    // The rest of the dump comes anyway: it is dropped, neither shown nor stored.
    QVERIFY(rig.run_until([&] { return rig.board.out.empty(); }));
    QCOMPARE(rig.window->terminal_screen().line(15), QStringLiteral("*P"));
    QVERIFY(rig.tick());
    QCOMPARE(rig.chip_in_store(1), QByteArray(device::chip_size, char(0xFF)));
    const auto &loaded = rig.store().rom_loaded;
    QVERIFY(std::all_of(loaded.begin(), loaded.end(), [](auto f) { return f == 0; }));
    verify_rom_cell(rig, bank3, 0xFFFF, false);
    QVERIFY(rig.idle());
}

// A run with its first chip read: the one question names the unsaved chip and the read that stops.
void tst_window_transfer::another_configuration_under_a_run_says_it_stops()
{
    BoardRig rig;
    AnsweredPrompts prompts;
    rig.window->set_save_prompts(prompts);
    rig.map().read_all_button()->click();
    QVERIFY(rig.run_until([&] { return rig.store().rom_loaded[0] && rig.engine().captured() >= 1000; }));
    prompts.unsaved_answer = app::UnsavedAnswer::discard;
    choose_configuration(rig.map(), 12);
    QCOMPARE(prompts.unsaved_texts,
        QStringList{QStringLiteral("Считанные микросхемы не сохранены в файл. Идёт чтение: оно будет "
                                   "прервано. Сохранить полный образ?")});
    QCOMPARE(prompts.stop_read_questions, 0);
    QVERIFY(rig.idle());
    QCOMPARE(rig.store().configuration(), 12);
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(1), QString());
}

void tst_window_transfer::saves_what_was_read()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BoardRig rig({QStringLiteral("-f")});
    AnsweredPrompts prompts;
    rig.window->set_save_prompts(prompts);
    const Chip bank3 = config_1_chips[1];
    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::read_bank_action);
    QVERIFY(rig.run_until([&] { return rig.idle() && rig.store().rom_loaded[1]; }));

    prompts.file_name = dir.filePath(QStringLiteral("image.bin"));
    window_fixtures::save_image_button(*rig.window)->click();
    prompts.file_name = dir.filePath(QStringLiteral("bank.bin"));
    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::save_bank_action);
    QCOMPARE(prompts.asked, 2);
    QCOMPARE(prompts.failures, QStringList());
    // Each asked about first: the image for what was not read, the bank for its plain read.
    QCOMPARE(prompts.gaps,
        (QStringList{QStringLiteral("Не считаны: микросхемы 1, 3–6, блок уставок.\n"
                                    "Считана без проверки: микросхема 2."),
            QStringLiteral("Считана без проверки: микросхема 2.")}));
    // Beside the image its read report: the port, and chip 1 read once, plain, in 182 ticks of
    // typing and its capture's, on the test's clock.
    const QStringList report
        = QString::fromUtf8(read_all(dir.filePath(QStringLiteral("image.bin.txt")))).split(u'\n');
    QCOMPARE(report.mid(0, 3),
        (QStringList{QStringLiteral("Velestra: отчёт о чтении"), QStringLiteral("Образ: image.bin"),
            QStringLiteral("CRC образа: ")
                + QStringLiteral("%1").arg(
                    image::crc16_umts(image::byte_span(read_all(dir.filePath(QStringLiteral("image.bin"))))),
                    6, 8, QLatin1Char('0'))}));
    QVERIFY2(QDateTime::fromString(report[3].mid(6), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
        qPrintable(report[3]));
    QCOMPARE(report.mid(4, 6),
        (QStringList{QStringLiteral("Порт: ") + rig.line.slave_path(), QStringLiteral("Конфигурация: 1"),
            QStringLiteral("Режим: без проверки"), QString(),
            QStringLiteral("Микросхема  Банк  Стр.  CRC платы  Попыток  Секунд  Состояние"),
            QStringLiteral("         0     2     0          -        0       -  не считана")}));
    QCOMPARE(report[10],
        QStringLiteral("         1     3     0          -        1     9.5  считана без проверки"));
    QCOMPARE(report.mid(16),
        (QStringList{QStringLiteral("Блок уставок 173000-173016: не считан"),
            QStringLiteral("Блок уставок 173020-173036: не считан"),
            QStringLiteral("Итого: считано микросхем 1 из 6, проверено 0"), QString()}));
    // Each proposed with the configuration and the day.
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    QCOMPARE(prompts.proposals[0].file_name, QStringLiteral("konfig1_%1.bin").arg(day));
    QCOMPARE(prompts.proposals[0].title, QStringLiteral("Сохранить как"));
    QCOMPARE(prompts.proposals[1].file_name, QStringLiteral("konfig1_bank3_str0_%1.bin").arg(day));
    // Saved: closing the window asks nothing.
    QVERIFY(!rig.store().holds_unsaved_chips());
    QCOMPARE(read_all(dir.filePath(QStringLiteral("bank.bin"))), bank3.board_bytes());

    const Run info = image_tool({QStringLiteral("info"), dir.filePath(QStringLiteral("image.bin"))});
    QCOMPARE(info.code, 0);
    QVERIFY(info.out.contains(QStringLiteral("\nconfiguration 1 (header word 0 holds 0")));
    QVERIFY2(info.out.contains(QStringLiteral("   1  bank 3 page 0  %1\n")
                                   .arg(device::oct_str(checksum_of(bank3.board_bytes())), 6)),
        qPrintable(info.out));
    const Run extract = image_tool(
        {QStringLiteral("extract"), dir.filePath(QStringLiteral("image.bin")), dir.filePath("chips")});
    QCOMPARE(extract.code, 0);
    QCOMPARE(read_all(dir.filePath(QStringLiteral("chips/chip01.bin"))),
        read_all(dir.filePath(QStringLiteral("bank.bin"))));

    // A tag that no cell carries any more saves nothing: configuration "17" has no ROM.
    QTest::mouseClick(&rig.cell(bank3.slot()), Qt::LeftButton);
    rig.map().cell_menu()->hide();
    choose_configuration(rig.map(), 16);
    rig.map().save_bank_action()->trigger();
    QCOMPARE(prompts.asked, 2);
    QCOMPARE(prompts.unsaved_questions, 0);
}

// A folder where the report would go: the image is saved all the same, the report named.
void tst_window_transfer::a_report_that_cannot_be_written_is_named()
{
    QTemporaryDir dir;
    BoardRig rig;
    AnsweredPrompts prompts;
    rig.window->set_save_prompts(prompts);
    prompts.file_name = dir.filePath(QStringLiteral("image.bin"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("image.bin.txt")));
    window_fixtures::save_image_button(*rig.window)->click();
    QCOMPARE(prompts.failures, QStringList());
    QCOMPARE(read_all(prompts.file_name).size(), 24275);
    QCOMPARE(prompts.reports_not_written.size(), 1);
    QCOMPARE(prompts.reports_not_written.first().file_name,
        QDir::toNativeSeparators(dir.filePath(QStringLiteral("image.bin.txt"))));
    QCOMPARE(window_fixtures::status_bar(*rig.window)->message_line()->text(),
        QStringLiteral("Полный образ сохранён: image.bin"));
}

// Only the low half read: closing asks, and another configuration does not, since the block
// stays in the store whatever the configuration.
void tst_window_transfer::setpoints_read_alone_are_not_dropped_unasked()
{
    QTemporaryDir dir;
    BoardRig rig;
    AnsweredPrompts prompts;
    rig.window->set_save_prompts(prompts);
    rig.window->show();
    window_fixtures::tool_tabs(*rig.window)->setCurrentIndex(1);
    window_fixtures::setpoint_view(*rig.window)->read_button(device::SetpointHalf::low)->click();
    QVERIFY(rig.run_until([&] { return rig.idle() && !QGuiApplication::overrideCursor(); }));
    QCOMPARE(rig.store().setpoint_state(device::SetpointHalf::low), device::ReadState::read);

    choose_configuration(rig.map(), 2);
    QCOMPARE(prompts.unsaved_questions, 0);
    QCOMPARE(rig.store().configuration(), 2);

    QVERIFY(!rig.window->close());
    QCOMPARE(prompts.unsaved_texts,
        QStringList{QStringLiteral("Считанный блок уставок не сохранён в файл. Сохранить полный образ?")});
    QVERIFY(rig.window->isVisible());
    prompts.unsaved_answer = app::UnsavedAnswer::save;
    prompts.file_name = dir.filePath(QStringLiteral("setpoints.bin"));
    QVERIFY(rig.window->close());
    QCOMPARE(prompts.unsaved_questions, 2);
    const QString report = QString::fromUtf8(read_all(prompts.file_name + QStringLiteral(".txt")));
    QVERIFY2(report.contains(QStringLiteral("\nБлок уставок 173000-173016: считан без проверки\n"
                                            "Блок уставок 173020-173036: не считан\n")),
        qPrintable(report));
}

void tst_window_transfer::unsaved_chips_are_not_dropped_unasked_data()
{
    using app::UnsavedAnswer;
    QTest::addColumn<bool>("closing"); // else choosing configuration "3"
    QTest::addColumn<UnsavedAnswer>("answer");
    QTest::addColumn<bool>("save_dialog_cancelled");
    QTest::addColumn<bool>("dropped");
    for (const bool closing : {true, false}) {
        const char *what = closing ? "close" : "another configuration";
        QTest::addRow("%s: Сохранить", what) << closing << UnsavedAnswer::save << false << true;
        QTest::addRow("%s: Сохранить, then cancel the file", what)
            << closing << UnsavedAnswer::save << true << false;
        QTest::addRow("%s: Не сохранять", what) << closing << UnsavedAnswer::discard << false << true;
        QTest::addRow("%s: Отмена", what) << closing << UnsavedAnswer::cancel << false << false;
    }
}

// Closing the window, or choosing another configuration, asks first when a chip read since the
// last save would be lost; "Отмена", or a save that did not happen, keeps everything as it was.
void tst_window_transfer::unsaved_chips_are_not_dropped_unasked()
{
    QFETCH(bool, closing);
    QFETCH(app::UnsavedAnswer, answer);
    QFETCH(bool, save_dialog_cancelled);
    QFETCH(bool, dropped);
    QTemporaryDir dir;
    BoardRig rig;
    AnsweredPrompts prompts;
    rig.window->set_save_prompts(prompts);
    rig.window->show();
    const Chip bank3 = config_1_chips[1];
    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::read_bank_action);
    QVERIFY(rig.run_until([&] { return rig.idle() && rig.store().rom_loaded[1]; }));

    prompts.unsaved_answer = answer;
    const QString file = dir.filePath(QStringLiteral("image.bin"));
    prompts.file_name = save_dialog_cancelled ? QString() : file;
    bool gone = false;
    if (closing)
        gone = rig.window->close();
    else
        choose_configuration(rig.map(), 2);
    QCOMPARE(prompts.unsaved_questions, 1);
    QCOMPARE(prompts.asked, answer == app::UnsavedAnswer::save ? 1 : 0);
    QCOMPARE(QFileInfo::exists(file), answer == app::UnsavedAnswer::save && !save_dialog_cancelled);
    if (closing) {
        QCOMPARE(gone, dropped);
        QCOMPARE(rig.window->isVisible(), !dropped);
        return;
    }
    QCOMPARE(rig.map().selected_configuration(), dropped ? 2 : 0);
    QCOMPARE(rig.store().configuration(), dropped ? 2 : 0);
    QCOMPARE(rig.store().rom_loaded[1], std::uint8_t(dropped ? 0 : 1));
    if (!dropped)
        verify_rom_cell(rig, bank3, checksum_of(bank3.board_bytes()), true);
}

void tst_window_transfer::a_port_lost_under_a_read_data()
{
    QTest::addColumn<bool>("read_all");
    QTest::addColumn<int>("captured"); // of the second chip of a run; -1: typing
    QTest::addColumn<bool>("awaiting_marker");
    QTest::newRow("typing the scripts") << false << -1 << false;
    QTest::newRow("waiting for the echoed P") << false << -1 << true;
    QTest::newRow("capturing") << false << 3000 << false;
    QTest::newRow("capturing the second chip of a run") << true << 3000 << false;
}

// The adapter goes under a read: the read ends as by the time-out, at once, and no chip
// is marked loaded that was not read whole.
void tst_window_transfer::a_port_lost_under_a_read()
{
    QFETCH(bool, read_all);
    QFETCH(int, captured);
    QFETCH(bool, awaiting_marker);
    BoardRig rig;
    rig.board.echo_p = !awaiting_marker;
    if (read_all)
        rig.map().read_all_button()->click();
    else
        choose_from_cell_menu(rig.map(), config_1_chips[1].slot(), &device::MemMapView::read_bank_action);
    using Receive = odt::TransferEngine::Receive;
    QVERIFY(rig.run_until([&] {
        if (awaiting_marker)
            return rig.engine().receive() == Receive::awaiting_marker;
        if (captured < 0)
            return rig.engine().sender().script_pos() == 5;
        return rig.engine().captured() >= captured && (!read_all || rig.store().rom_loaded[0]);
    }));
    const int chip = device::tag_chip(rig.engine().cell_tags()[rig.engine().slot()]);

    QString seen_box;
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, &watcher, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen_box = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    watcher.start();
    rig.line.close_master();
    QTRY_COMPARE(window_fixtures::status_bar(*rig.window)->text(0), QStringLiteral("Порт потерян"));
    QTRY_COMPARE(seen_box, QStringLiteral("Порт потерян: связь с МС1201 прервана."));
    QVERIFY(rig.idle());
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(window_fixtures::status_bar(*rig.window)->text(2), QString());
    QVERIFY(!window_fixtures::poll_driver(*rig.window).running());
    QCOMPARE(rig.store().rom_loaded[chip], std::uint8_t{0});
    const auto &loaded = rig.store().rom_loaded;
    QCOMPARE(std::count(loaded.begin(), loaded.end(), std::uint8_t{1}), read_all ? 1 : 0);
    verify_rom_cell(rig, config_1_chips[1], 0xFFFF, false);
    // Ticks after the loss type nothing and change nothing.
    for (int i = 0; i < 100; ++i)
        rig.window->poll_port();
    QVERIFY(rig.idle());
}

void tst_window_transfer::logs_a_session_with_a_read()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.log"));
    BoardRig rig;
    rig.window->set_log_file_chooser([&](QWidget *) { return path; });
    QVERIFY(window_fixtures::session_button(*rig.window)
                ->menu()
                ->actions()
                .contains(window_fixtures::session_log_action(*rig.window)));
    QCOMPARE(window_fixtures::session_log_action(*rig.window)->text(), QStringLiteral("Журнал сеанса…"));
    QStringList stop_questions;
    bool stop = false;
    rig.window->set_log_stop_question([&](QWidget *, const QString &file_name) {
        stop_questions << file_name;
        return stop;
    });
    window_fixtures::time_stamps_action(*rig.window)->trigger();
    window_fixtures::session_log_action(*rig.window)->trigger();
    QVERIFY(window_fixtures::session_log_action(*rig.window)->isChecked());
    QVERIFY(rig.window->session_log().active());
    // While it runs, the log says where it goes.
    const QString writing = QStringLiteral("Журнал сеанса пишется в файл ") + QDir::toNativeSeparators(path);
    QCOMPARE(window_fixtures::session_log_action(*rig.window)->text(),
        QStringLiteral("Журнал сеанса: session.log"));
    QCOMPARE(window_fixtures::session_log_action(*rig.window)->toolTip(), writing);
    QCOMPARE(window_fixtures::session_button(*rig.window)->toolTip(), writing);
    QCOMPARE(window_fixtures::status_bar(*rig.window)->message_line()->text(), writing);

    const Chip bank3 = config_1_chips[1];
    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::read_bank_action);
    QVERIFY(rig.run_until([&] { return rig.idle() && rig.store().rom_loaded[1]; }));
    QVERIFY(rig.run_until([&] { return rig.board.out.empty(); }));
    QVERIFY(rig.tick());
    // Asked first; going on writing keeps the log as it was.
    window_fixtures::session_log_action(*rig.window)->trigger();
    QCOMPARE(stop_questions, QStringList{path});
    QVERIFY(rig.window->session_log().active());
    QVERIFY(window_fixtures::session_log_action(*rig.window)->isChecked());
    QCOMPARE(window_fixtures::session_log_action(*rig.window)->text(),
        QStringLiteral("Журнал сеанса: session.log"));
    stop = true;
    window_fixtures::session_log_action(*rig.window)->trigger();
    QCOMPARE(stop_questions.size(), 2);
    QVERIFY(!rig.window->session_log().active());
    QVERIFY(!window_fixtures::session_log_action(*rig.window)->isChecked());
    QCOMPARE(window_fixtures::session_log_action(*rig.window)->text(), QStringLiteral("Журнал сеанса…"));
    QCOMPARE(window_fixtures::session_button(*rig.window)->toolTip(), QString());
    QCOMPARE(window_fixtures::status_bar(*rig.window)->message_line()->text(),
        QStringLiteral("Журнал сеанса остановлен"));

    const QStringList lines = QString::fromUtf8(read_all(path)).split(u'\n');
    QVERIFY(lines.first().startsWith(QStringLiteral("[журнал сеанса начат ")));
    // What the tool typed, each line before the board's echo of it; the first carriage
    // return typed nothing but got the board's empty line.
    QCOMPARE(lines.mid(1, 9),
        (QStringList{"", "> R1/060000", "*R1/060000", "> R4/100000", "*R4/100000", "> 177772/0", "*177772/0",
            "*", "> 000200/012706"}));
    const qsizetype note = lines.indexOf(QStringLiteral("[8192 байта: банк 3, страница 0]"));
    QVERIFY(note > 0);
    QCOMPARE(lines.mid(note - 2, 2), (QStringList{"> P", "*P"}));
    // The halt message after the data, and the prompt still open when the log stopped.
    QCOMPARE(lines.mid(note + 1, 2), (QStringList{" 000230", "*"}));
    QVERIFY(lines.at(note + 3).startsWith(QStringLiteral("[журнал сеанса остановлен ")));
    QCOMPARE(lines.size(), note + 5);
    // The dump's bytes never reach the log as text.
    QVERIFY(read_all(path).size() < 2000);
}

void tst_window_transfer::a_log_that_cannot_be_written_is_told()
{
    BoardRig rig;
    rig.window->set_log_file_chooser([](QWidget *) { return QStringLiteral("/dev/full"); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot call seek")));
    window_fixtures::session_log_action(*rig.window)->trigger();
    QVERIFY(!window_fixtures::session_log_action(*rig.window)->isChecked());
    QVERIFY(window_fixtures::status_bar(*rig.window)
                ->message_line()
                ->text()
                .startsWith(QStringLiteral("Не удаётся записать журнал сеанса \"/dev/full\".")));
    auto *box = rig.window->findChild<QMessageBox *>();
    QVERIFY(box && box->isVisible());
    QVERIFY(box->text().contains(QStringLiteral("/dev/full")));
    // The session goes on while the box waits for the operator.
    const Chip bank3 = config_1_chips[1];
    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::read_bank_action);
    QVERIFY(rig.run_until([&] { return rig.idle() && rig.store().rom_loaded[1]; }));
    box->button(QMessageBox::Ok)->click();
}

// The viewer opened before the read shows the chip once the read has put it in the store: the
// board's words at the bank's addresses.
void tst_window_transfer::an_open_viewer_follows_the_read()
{
    BoardRig rig;
    const Chip bank3 = config_1_chips[1];
    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::show_contents_action);
    auto *viewer = rig.window->findChild<app::ChipViewer *>();
    QVERIFY(viewer);
    QVERIFY(viewer->not_read_label()->isVisible());

    choose_from_cell_menu(rig.map(), bank3.slot(), &device::MemMapView::read_bank_action);
    QVERIFY(rig.run_until([&] { return rig.idle() && rig.store().rom_loaded[bank3.chip]; }));
    QVERIFY(viewer->table()->isVisible());
    const QAbstractItemModel &rows = *viewer->table()->model();
    const QByteArray bytes = bank3.board_bytes();
    for (const int row : {0, 255, 511}) {
        QCOMPARE(rows.index(row, 0).data().toString(), QString::fromLatin1(octal6(0060000 + 16 * row)));
        for (int column = 1; column <= 8; ++column) {
            const int at = 16 * row + 2 * (column - 1);
            const int word
                = static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
            QCOMPARE(rows.index(row, column).data().toString(), QString::fromLatin1(octal6(word)));
        }
    }
}

QTEST_MAIN(tst_window_transfer)
#include "tst_window_transfer.moc"
