// The operator's view of a transfer on the line, through the real window, its
// serial code and poll driver, on the simulated board paced at 9600 baud in
// configuration "16" (four chips, banks 3 to 6): the run's progress on the
// status bar, "Прервать" in the middle of a chip, and a read-all that a lost
// port ended, resumed when the port comes back.
#include "app/terminal_view.h"
#include "odt/poll_driver.h"
#include "sim_window.h"
#include "terminal/screen.h"
#include "window_fixtures.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

using namespace sim_window;

namespace {

struct Sample {
    int chip; // 5: the setpoint block, after the four chips
    int percent;
    int seconds_left; // -1: not shown
};

// "Микросхема 3 из 4 · 42 % · осталось 0:25" or "Блок уставок · 99 % · осталось 0:01", read
// back; nullopt when it is neither.
std::optional<Sample> parse_run_text(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(?:Микросхема ([1-4]) из 4|Блок уставок) · (\\d{1,3}) %(?: · осталось (\\d+):([0-5]\\d))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int left = match.hasCaptured(3) ? match.captured(3).toInt() * 60 + match.captured(4).toInt() : -1;
    return Sample{match.hasCaptured(1) ? match.captured(1).toInt() : 5, match.captured(2).toInt(), left};
}

// Shown on the status bar: the window itself is never shown in these tests.
bool shown(const QWidget *widget)
{
    return !widget->isHidden();
}

QStringList screen_lines(const app::MainWindow &window)
{
    QStringList lines;
    for (int row = 0; row < 16; ++row)
        lines.append(window.terminal_screen().line(row));
    return lines;
}

// The box whose button says `text`, once it is open.
QAbstractButton *box_button(const app::MainWindow &window, const QString &text)
{
    for (QMessageBox *box : window.findChildren<QMessageBox *>()) {
        for (QAbstractButton *button : box->buttons()) {
            if (button->isVisible() && button->text() == text)
                return button;
        }
    }
    return nullptr;
}

} // namespace

class tst_window_progress : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void a_read_all_shows_its_progress();
    void cancel_in_the_middle_of_a_chip();
    void a_lost_read_all_is_resumed();
};

// Sampled as the operator sees it: the chip and the run's share only go up, and
// the time left is in minutes and seconds, about what the chips still to read take.
void tst_window_progress::a_read_all_shows_its_progress()
{
    Rig rig(config_16, {});
    // Shown, at its smallest, so that the status bar's line has its real width.
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QCOMPARE(rig.window->width(), 792);
    app::StatusBar &bar = *window_fixtures::status_bar(*rig.window);
    QVERIFY(!window_fixtures::cancel_button(*rig.window)->isEnabled());
    rig.map().read_all_button()->click();
    QVERIFY(window_fixtures::cancel_button(*rig.window)->isEnabled());

    QList<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    while (!rig.engine().idle() && clock.elapsed() < read_all_seconds * 1000) {
        const QString text = bar.progress_line()->text();
        const std::optional<Sample> sample = parse_run_text(text);
        QVERIFY2(sample, qPrintable(text));
        QVERIFY(shown(bar.progress_line()) && shown(bar.progress_bar()));
        QVERIFY(!shown(bar.message_line()));
        QCOMPARE(bar.progress_bar()->value(), sample->percent);
        // Whole, at the window's smallest width.
        QVERIFY2(bar.progress_line()->sizeHint().width() <= bar.progress_line()->width(), qPrintable(text));
        if (!samples.isEmpty()) {
            QVERIFY(sample->chip >= samples.last().chip);
            QVERIFY2(sample->percent >= samples.last().percent, qPrintable(text));
        }
        // Panel 1 has the bank and page of the chip (the last one's while the block is read),
        // and panel 2 no share of its own: one share at a time.
        QCOMPARE(rig.panel(1), odt::bank_page_text(rig.engine().cell_tags()[rig.engine().slot()]));
        QCOMPARE(rig.panel(2), QString());
        samples.append(*sample);
        QTest::qWait(100);
    }
    QVERIFY(rig.engine().idle());
    QVERIFY(!shown(bar.progress_line()) && !shown(bar.progress_bar()));
    QVERIFY(shown(bar.message_line()));
    QVERIFY(!window_fixtures::cancel_button(*rig.window)->isEnabled());
    QCOMPARE(rig.panel(1), QStringLiteral("Прочитано: 4, проверено: 4"));

    // The run ends with the setpoint block, both halves verified: one command reads
    // everything the full image holds.
    QCOMPARE(samples.first().chip, 1);
    QCOMPARE(samples.last().chip, 5);
    QVERIFY(samples.last().percent >= 95);
    QCOMPARE(rig.store().setpoint_state(device::SetpointHalf::low), device::ReadState::verified);
    QCOMPARE(rig.store().setpoint_state(device::SetpointHalf::high), device::ReadState::verified);
    for (int k = 0; k < device::setpoint_words; ++k)
        QCOMPARE(rig.store().setpoint_word(k), rig.contents.setpoints[k]);
    // Once the line is measured, the time left is about what the rest takes at 9.5 s a chip.
    for (const Sample &sample : samples) {
        if (sample.chip == 2 && sample.seconds_left >= 0) {
            QVERIFY2(sample.seconds_left >= 15 && sample.seconds_left <= 40,
                qPrintable(QString::number(sample.seconds_left)));
            break;
        }
    }
    QVERIFY(std::any_of(samples.begin(), samples.end(),
        [](const Sample &s) { return s.chip == 4 && s.seconds_left >= 0 && s.seconds_left <= 10; }));
}

// "Прервать" while the board dumps bank 3: nothing more is typed, the chip is not
// loaded, the rest of the dump never reaches the screen or the log as text, and
// the console answers the operator afterwards.
void tst_window_progress::cancel_in_the_middle_of_a_chip()
{
    QTemporaryDir dir;
    const QString log_path = dir.filePath(QStringLiteral("session.log"));
    Rig rig(config_16, {});
    rig.window->set_log_file_chooser([&](QWidget *) { return log_path; });
    rig.window->set_log_stop_question([](QWidget *, const QString &) { return true; });
    window_fixtures::time_stamps_action(*rig.window)->setChecked(false);
    window_fixtures::session_log_action(*rig.window)->trigger();
    QVERIFY(rig.window->session_log().active());

    const int slot = device::slot_of(3, 0);
    const int chip = rig.chip_at(slot);
    window_fixtures::choose_from_cell_menu(rig.map(), slot, &device::MemMapView::read_bank_action);
    app::StatusBar &bar = *window_fixtures::status_bar(*rig.window);
    QVERIFY(QTest::qWaitFor([&] { return rig.engine().captured() >= 3000; }, 20000));
    QVERIFY2(bar.progress_line()->text().startsWith(QStringLiteral("Банк 3 Страница 0 · ")),
        qPrintable(bar.progress_line()->text()));
    QVERIFY(QTest::qWaitFor(
        [&] { return bar.progress_line()->text().contains(QStringLiteral(" · осталось 0:0")); }, 2000));

    const QStringList before = screen_lines(*rig.window);
    window_fixtures::cancel_button(*rig.window)->click();
    QVERIFY(rig.engine().idle());
    QVERIFY(rig.engine().draining());
    QCOMPARE(bar.message_line()->text(), QStringLiteral("Чтение прервано"));
    // The stopped bank is not shown as being read.
    QCOMPARE(rig.panel(1), QString());
    QVERIFY(shown(bar.message_line()) && !shown(bar.progress_line()));
    QVERIFY(!window_fixtures::cancel_button(*rig.window)->isEnabled());
    QCOMPARE(rig.panel(2), QString());
    QCOMPARE(rig.store().rom_loaded[chip], std::uint8_t{0});
    QCOMPARE(rig.store().rom_check[chip], device::Check::unchecked);
    QVERIFY(rig.cell(slot).toolTip().isEmpty());
    QVERIFY(!QGuiApplication::overrideCursor());

    // The program sends its last 5000 bytes, half a second and more, then the line is quiet.
    QVERIFY(QTest::qWaitFor([&] { return !rig.engine().draining(); }, 10000));
    QCOMPARE(screen_lines(*rig.window), before);
    QCOMPARE(rig.store().rom_loaded[chip], std::uint8_t{0});

    // The console is the console again.
    QTest::keyClick(window_fixtures::terminal_view(*rig.window), Qt::Key_Backslash);
    QVERIFY(
        QTest::qWaitFor([&] { return rig.window->terminal_screen().line(15) == QStringLiteral("*"); }, 2000));
    window_fixtures::session_log_action(*rig.window)->trigger();

    QFile file(log_path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QRegularExpression capture(QStringLiteral("^\\[(\\d+) байт(?:а)?: банк 3, страница 0\\]$"));
    const QRegularExpression dropped(
        QStringLiteral("^\\[после конца передачи отброшено: (\\d+) байт(?:а)?\\]$"));
    const auto at = [&](const QRegularExpression &form) { return static_cast<int>(lines.indexOf(form)); };
    const int capture_line = at(capture);
    const int dropped_line = at(dropped);
    QVERIFY2(capture_line > 0 && dropped_line == capture_line + 1, qPrintable(lines.join(u'\n')));
    const int captured = capture.match(lines[capture_line]).captured(1).toInt();
    const int dropped_bytes = dropped.match(lines[dropped_line]).captured(1).toInt();
    QVERIFY2(captured >= 3000 && captured < odt::bank_capture_size, qPrintable(lines[capture_line]));
    // The rest of the data and its sum, and the halt message after it.
    QVERIFY2(captured + dropped_bytes >= odt::bank_capture_size + static_cast<int>(odt::trailer_size),
        qPrintable(lines[dropped_line]));
    // Nothing typed after the cancel: what follows is the prompt that answers the
    // operator's CR (an empty typed line, which the log leaves out).
    QVERIFY(lines.first().startsWith(QStringLiteral("[журнал сеанса начат")));
    QVERIFY(lines.last().startsWith(QStringLiteral("[журнал сеанса остановлен")));
    QCOMPARE(lines.mid(dropped_line + 1, lines.size() - dropped_line - 2), QStringList{QStringLiteral("*")});
}

// The board's adapter goes in the middle of the run's second chip and comes back
// under the same name (the simulated board behind a new pseudo-terminal, its
// memory as it was): the read resumes from that chip, and every chip ends read
// and verified.
void tst_window_progress::a_lost_read_all_is_resumed()
{
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("ttyUSB0"));
    const sim::BoardContents contents = sim::synthetic_contents(config_16);
    sim::BoardOptions board;
    board.contents = contents;
    auto host = std::make_unique<sim::SimHost>();
    QVERIFY(!host->start(board).empty());
    QVERIFY(QFile::link(QString::fromStdString(host->slave_path()), port));
    app::MainWindow window({QStringLiteral("--port"), port}, no_system_ports);
    window_fixtures::port_watch_timer(window)->stop();
    window_fixtures::choose_configuration(*window_fixtures::mem_map_view(window), config_16);
    const odt::TransferEngine &engine = window.engine();
    const auto chip_at
        = [&](int bank) { return device::tag_chip(engine.cell_tags()[device::slot_of(bank, 0)]); };

    window_fixtures::mem_map_view(window)->read_all_button()->click();
    QVERIFY(
        QTest::qWaitFor([&] { return engine.slot() == device::slot_of(4, 0) && engine.captured() >= 2000; },
            read_all_seconds * 1000));
    QVERIFY(window_fixtures::status_bar(window)->progress_line()->text().startsWith(
        QStringLiteral("Микросхема 2 из 4 · ")));
    host.reset();
    QFile::remove(port);
    QTRY_COMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Порт потерян"));
    QVERIFY(engine.idle());
    QVERIFY(engine.resumable());
    QCOMPARE(window.store().rom_check[chip_at(3)], device::Check::verified);
    QCOMPARE(window.store().rom_loaded[chip_at(4)], std::uint8_t{0});
    QVERIFY(!box_button(window, QStringLiteral("Продолжить чтение")));

    host = std::make_unique<sim::SimHost>();
    QVERIFY(!host->start(board).empty());
    QVERIFY(QFile::link(QString::fromStdString(host->slave_path()), port));
    window.refresh_ports();
    QCOMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Порт восстановлен"));
    // Offered once what the board sent meanwhile has been dropped and the line is quiet.
    QAbstractButton *resume = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (resume = box_button(window, QStringLiteral("Продолжить чтение"))) != nullptr; }, 2000));
    QVERIFY(!engine.draining());
    resume->click();
    QVERIFY(!engine.idle());
    QCOMPARE(engine.slot(), device::slot_of(4, 0));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return window_fixtures::status_bar(window)->progress_line()->text().startsWith(
                QStringLiteral("Микросхема 2 из 4 · "));
        },
        1000));
    QVERIFY(QTest::qWaitFor([&] { return engine.idle(); }, read_all_seconds * 1000));

    for (const int bank : config_16_banks) {
        const int chip = chip_at(bank);
        QCOMPARE(window.store().rom_check[chip], device::Check::verified);
        QCOMPARE(window.store().rom_loaded[chip], std::uint8_t{1});
    }
    // Only the chips the loss left were read again: chip 1 once, before the loss; the
    // run's count has each of the four once.
    QCOMPARE(window.store().chip_reads[chip_at(3)].attempts, 1);
    QCOMPARE(window.store().chip_reads[chip_at(4)].attempts, 1);
    QCOMPARE(window_fixtures::status_bar(window)->text(1), QStringLiteral("Прочитано: 4, проверено: 4"));
    QVERIFY(!engine.resumable());
}

QTEST_MAIN(tst_window_progress)
#include "tst_window_progress.moc"
