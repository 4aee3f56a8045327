// "Сверить с образом…" as the operator meets it: the real window, its serial code and poll driver,
// on the simulated board paced at 9600 baud. A board of configuration "13" that matches its image
// is confirmed chip by chip, with the progress, the dialog, the session log and the report beside
// the image; a board of configuration "16" with a chip that lost three bits and a chip of another
// firmware shows the two orange and, asked, in the chip viewer with their differing bytes; an image
// of another configuration is asked about, a damaged one refused; "Прервать" ends a check.
#include "app/check_prompts.h"
#include "app/check_result_dialog.h"
#include "app/chip_viewer.h"
#include "check_fixtures.h"
#include "odt/check_report.h"
#include "sim_window.h"
#include "window_fixtures.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace sim_window;

namespace {

constexpr int config_13 = 12;
// Configuration "16": chips in banks 3 to 6, each on page 0.
constexpr int bank3 = device::slot_of(3, 0);
constexpr int bank5 = device::slot_of(5, 0);
constexpr int bank6 = device::slot_of(6, 0);
// A check of the four chips and the setpoint block with two chips read in full: about 25 s.
constexpr int check_16_seconds = 60;
// Of the 16 chips of configuration "13", read by their CRCs alone: under 20 s.
constexpr int check_13_seconds = 60;

const QColor green(0, 128, 0);
const QColor orange(224, 112, 0);

struct CheckAnswers final : app::CheckPrompts {
    QString image;
    bool switch_answer = false;
    QStringList questions; // "question | item"
    QStringList refusals;

    QString choose_image(QWidget *) override { return image; }
    bool switch_configuration(QWidget *, const QString &question, int item) override
    {
        questions.append(question + QStringLiteral(" | ") + QString::number(item));
        return switch_answer;
    }
    void refuse_file(QWidget *, const QString &reason) override { refusals.append(reason); }
};

struct CheckedWindow {
    Rig rig;
    QTemporaryDir dir;
    CheckAnswers answers;

    CheckedWindow(const sim::BoardContents &board, const sim::BoardContents &imaged, int config_index)
        : rig(board, config_index, {})
    {
        answers.image = dir.filePath(QStringLiteral("konfig.bin"));
        if (!check_fixtures::write_image(answers.image, imaged, config_index))
            qFatal("the image was not written");
        rig.window->set_check_prompts(answers);
    }

    app::CheckResultDialog *result() const { return rig.window->findChild<app::CheckResultDialog *>(); }
    bool wait_for_result(int seconds)
    {
        return QTest::qWaitFor([&] { return result() != nullptr; }, seconds * 1000);
    }
    QString message() const { return window_fixtures::status_bar(*rig.window)->message_line()->text(); }
    QString progress() const { return window_fixtures::status_bar(*rig.window)->progress_line()->text(); }
    QColor colour(int slot) const { return rig.cell(slot).palette().color(QPalette::WindowText); }
};

QString file_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_window_check : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void a_matching_board_of_configuration_13();
    void a_board_that_differs_shows_where();
    void an_image_of_another_configuration_is_asked_about();
    void cancel_ends_a_check();
};

void tst_window_check::a_matching_board_of_configuration_13()
{
    const sim::BoardContents board = sim::synthetic_contents(config_13);
    CheckedWindow checked(board, board, config_13);
    const QString log_path = checked.dir.filePath(QStringLiteral("session.log"));
    checked.rig.window->set_log_file_chooser([&](QWidget *) { return log_path; });
    checked.rig.window->toggle_session_log(true);

    checked.rig.map().check_image_button()->click();
    QSet<QString> seen;
    QVERIFY(QTest::qWaitFor(
        [&] {
            seen.insert(checked.progress().section(QStringLiteral(" · "), 0, 0));
            return checked.result() != nullptr;
        },
        check_13_seconds * 1000));
    // The progress named every chip as it came to it, and the setpoint block.
    for (int chip = 1; chip <= 16; ++chip)
        QVERIFY2(seen.contains(QStringLiteral("Сверка: микросхема %1 из 16").arg(chip)),
            qPrintable(QString::number(chip)));
    QVERIFY(seen.contains(QStringLiteral("Сверка: блок уставок")));

    for (const std::int32_t tag : checked.rig.engine().cell_tags()) {
        if (tag == 0)
            continue;
        const int slot = device::slot_with_tag(checked.rig.engine().cell_tags(), tag);
        const int chip = device::tag_chip(tag);
        const QString sum = device::oct_str(device::bank_checksum(checked.rig.rom_chip(chip)));
        QCOMPARE(checked.colour(slot), green);
        QCOMPARE(checked.rig.cell(slot).toolTip(), QStringLiteral("Совпадает с образом: ") + sum);
        QCOMPARE(checked.rig.cell(slot).cell_text(), QStringLiteral("ППЗУ\n\r") + sum);
        QCOMPARE(checked.rig.store().rom_loaded[chip], std::uint8_t{0});
    }
    QCOMPARE(checked.message(), QStringLiteral("Плата совпадает с образом"));
    QCOMPARE(checked.rig.panel(1), QStringLiteral("Сверено: 17, совпадает: 17"));

    const QString report_path = odt::check_report_path(checked.answers.image);
    const QString report = file_text(report_path);
    QVERIFY(report.startsWith(QStringLiteral("Velestra: сверка с образом\nОбраз: konfig.bin\n")));
    QVERIFY(report.contains(QStringLiteral("\nИтог: плата совпадает с образом\n")));
    QCOMPARE(report.split(u'\n').filter(QStringLiteral(": совпадает с образом")).size(), 17);
    QVERIFY(
        report.endsWith(QStringLiteral("Совпадают: 17, отличаются: 0, не сверено: 0; сбоев на линии: 0\n")));

    app::CheckResultDialog &dialog = *checked.result();
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.text_view()->isReadOnly());
    QVERIFY(dialog.text_view()->toPlainText().startsWith(report));
    QVERIFY(dialog.text_view()->toPlainText().contains(QStringLiteral("Отчёт записан: ")));
    QVERIFY(!dialog.differences_button()->isEnabled());
    dialog.copy_button()->click();
    QCOMPARE(QApplication::clipboard()->text(), dialog.text_view()->toPlainText());

    checked.rig.window->session_log().stop();
    const QString log = file_text(log_path);
    QVERIFY(log.contains(QStringLiteral(" [Итог: плата совпадает с образом]\n")));
    QVERIFY(log.contains(QStringLiteral(" [8 байт: банк 6, страница 6]\n")));
    QVERIFY(!checked.rig.open_box());
    checked.rig.host.stop();
    QCOMPARE(checked.rig.host.overruns(), std::uint64_t{0});
}

void tst_window_check::a_board_that_differs_shows_where()
{
    const sim::BoardContents imaged = sim::synthetic_contents(config_16);
    sim::BoardContents board = imaged;
    const int faded_chip = device::tag_chip(device::mem_map_tags(config_16)[bank3]);
    const int swapped_chip = device::tag_chip(device::mem_map_tags(config_16)[bank5]);
    const int other_chip = device::tag_chip(device::mem_map_tags(config_16)[bank6]);
    std::vector<int> faded;
    for (int offset : {0x0200, 0x0C00, 0x1E00}) {
        while (check_fixtures::chip_bytes(board, faded_chip)[static_cast<std::size_t>(offset)] == 0)
            ++offset;
        faded.push_back(offset);
    }
    check_fixtures::fade_bits(board, faded_chip, faded);
    check_fixtures::swap_in(board, swapped_chip, other_chip);
    CheckedWindow checked(board, imaged, config_16);

    checked.rig.map().check_image_button()->click();
    QVERIFY(checked.wait_for_result(check_16_seconds));
    QCOMPARE(checked.colour(bank3), orange);
    QCOMPARE(checked.colour(bank5), orange);
    QCOMPARE(checked.colour(device::slot_of(4, 0)), green);
    QCOMPARE(checked.colour(bank6), green);
    QCOMPARE(checked.rig.cell(bank3).toolTip(),
        QStringLiteral("Отличается от образа; сумма прочитанного ")
            + device::oct_str(device::bank_checksum(check_fixtures::chip_bytes(board, faded_chip))));
    QCOMPARE(checked.message(), QStringLiteral("Плата не совпадает с образом"));
    const QString text = checked.result()->text_view()->toPlainText();
    QVERIFY2(
        text.contains(QStringLiteral("Микросхема %1, банк 3, страница 0: отличается от образа: 3 байта в 3 "
                                     "участках; похоже на стёртые биты (3 бита, все 1 → 0)\n")
                          .arg(faded_chip)),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Микросхема %1, банк 5, страница 0: отличается от образа: %2 байт")
                              .arg(swapped_chip)
                              .arg(check_fixtures::differing_bytes(imaged, board, swapped_chip))));
    QVERIFY(file_text(odt::check_report_path(checked.answers.image))
                .contains(QStringLiteral("похоже на стёртые биты")));

    // Asked, the two open in the chip viewer with what differs from the image.
    QVERIFY(checked.result()->differences_button()->isEnabled());
    checked.result()->differences_button()->click();
    const QList<app::ChipViewer *> viewers = checked.rig.window->findChildren<app::ChipViewer *>();
    QCOMPARE(viewers.size(), 2);
    for (app::ChipViewer *viewer : viewers) {
        const bool faded_one = device::tag_chip(viewer->tag()) == faded_chip;
        const QString expected = faded_one
            ? QStringLiteral("Отличается от образа — байт: 3, участков: 3. Слово образа — в подсказке.")
            : QStringLiteral("Отличается от образа — байт: %1,")
                  .arg(check_fixtures::differing_bytes(imaged, board, swapped_chip));
        QVERIFY2(viewer->difference_label()->text().startsWith(expected),
            qPrintable(viewer->difference_label()->text()));
        viewer->close();
    }
    // The cell menu opens the same.
    window_fixtures::choose_from_cell_menu(
        checked.rig.map(), bank3, &device::MemMapView::show_contents_action);
    app::ChipViewer *viewer = nullptr;
    for (app::ChipViewer *open : checked.rig.window->findChildren<app::ChipViewer *>())
        viewer = open->isVisible() ? open : viewer;
    QVERIFY(viewer);
    QCOMPARE(device::tag_chip(viewer->tag()), faded_chip);
    QVERIFY(viewer->difference_label()->text().startsWith(QStringLiteral("Отличается от образа — байт: 3,")));
    checked.rig.host.stop();
    QCOMPARE(checked.rig.host.overruns(), std::uint64_t{0});
}

void tst_window_check::an_image_of_another_configuration_is_asked_about()
{
    const sim::BoardContents board = sim::synthetic_contents(config_16);
    CheckedWindow checked(board, board, config_16);
    window_fixtures::choose_configuration(checked.rig.map(), 0);
    const std::uint64_t typed = checked.rig.host.host_input().count;

    // A file that is no full image is refused with the reader's own words.
    const QString damaged = checked.dir.filePath(QStringLiteral("damaged.bin"));
    QVERIFY(image::write_file(damaged, std::vector<std::uint8_t>(100, 0x55)).ok());
    checked.answers.image = damaged;
    checked.rig.map().check_image_button()->click();
    QCOMPARE(checked.answers.refusals.size(), 1);
    QVERIFY(checked.answers.refusals[0].startsWith(
        QStringLiteral("Файл \"%1\" не годится: это не полный образ, или он повреждён.\n").arg(damaged)));

    checked.answers.image = checked.dir.filePath(QStringLiteral("konfig.bin"));
    checked.rig.map().check_image_button()->click();
    QCOMPARE(checked.answers.questions,
        QStringList(QStringLiteral(
            "Образ снят с конфигурации \"16\", а выбрана \"1\". Перейти на конфигурацию \"16\" "
            "и сверить плату с образом? | 16")));
    QCOMPARE(checked.rig.map().selected_configuration(), 0);
    QVERIFY(checked.rig.engine().idle());
    QTest::qWait(200);
    QCOMPARE(checked.rig.host.host_input().count, typed); // nothing typed

    checked.answers.switch_answer = true;
    checked.rig.map().check_image_button()->click();
    QCOMPARE(checked.rig.map().selected_configuration(), config_16);
    QVERIFY(checked.wait_for_result(check_16_seconds));
    QCOMPARE(checked.message(), QStringLiteral("Плата совпадает с образом"));
    checked.rig.host.stop();
}

void tst_window_check::cancel_ends_a_check()
{
    const sim::BoardContents board = sim::synthetic_contents(config_16);
    CheckedWindow checked(board, board, config_16);
    checked.rig.map().check_image_button()->click();
    QVERIFY(QTest::qWaitFor(
        [&] { return checked.progress().startsWith(QStringLiteral("Сверка: микросхема 2 из 4")); }, 30000));
    window_fixtures::cancel_button(*checked.rig.window)->click();
    QVERIFY(checked.rig.wait_idle(10));
    QCOMPARE(checked.message(), QStringLiteral("Сверка прервана"));
    QTest::qWait(500);
    QVERIFY(!checked.result());
    QVERIFY(!QFile::exists(odt::check_report_path(checked.answers.image)));
    QCOMPARE(checked.colour(bank6), QColor(0, 0, 255)); // not reached: as it was
    checked.rig.host.stop();
}

QTEST_MAIN(tst_window_check)
#include "tst_window_check.moc"
