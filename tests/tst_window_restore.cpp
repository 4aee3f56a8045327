// Writing the setpoint block back as the operator does it: through the real
// window, its real serial code and poll driver, on the simulated board paced at
// 9600 baud behind a pseudo-terminal. A saved image whose block differs in five
// words: the dialog shows them, only they are typed (the session log holds what
// was typed), the board and the read-back hold the image's words, and the
// journal beside the image has the words before and after. "Отмена" types
// nothing; a damaged file and one of another configuration are refused or
// asked about before anything is typed; the hand-edited fields are written with
// their journal in the user's data folder.
#include "app/restore_dialog.h"
#include "app/restore_prompts.h"
#include "device/setpoint_view.h"
#include "image/image_file.h"
#include "odt/setpoint_restore.h"
#include "sim_window.h"
#include "window_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace sim_window;

namespace {

constexpr int config_1 = 0;
constexpr int restore_seconds = 30;

struct AnsweredRestorePrompts : app::RestorePrompts {
    QString file;
    bool other_configuration = false;
    QStringList questions;
    QStringList refusals;

    QString choose_image(QWidget *) override { return file; }
    bool confirm_other_configuration(QWidget *, const QString &question) override
    {
        questions.append(question);
        return other_configuration;
    }
    void refuse_file(QWidget *, const QString &reason) override { refusals.append(reason); }
    // The answer to a block of zeros or one never read: "Отмена" unless the test says otherwise.
    bool write_anyway = false;
    QStringList cautions; // "warning|button"
    bool confirm_caution(QWidget *, const QString &warning, const QString &write_button) override
    {
        cautions.append(warning + u'|' + write_button);
        return write_anyway;
    }
};

// The board's block with five words changed.
odt::SetpointWords image_words(const sim::BoardContents &contents)
{
    odt::SetpointWords words = contents.setpoints;
    words[0] = 01751;
    words[3] = 0;
    words[8] = 0177777;
    words[12] = 0400;
    words[14] = 012345;
    return words;
}

// A full image file as the tool saves it, of configuration `config`, holding `words`.
void write_image(const QString &path, int config, const odt::SetpointWords &words)
{
    auto store = std::make_unique<device::DeviceStore>();
    store->set_configuration(config);
    for (int k = 0; k < device::setpoint_words; ++k) {
        store->setpoint_block[2 * k] = static_cast<std::uint8_t>(words[k]);
        store->setpoint_block[2 * k + 1] = static_cast<std::uint8_t>(words[k] >> 8);
    }
    const image::Bytes bytes = image::full_image(*store);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
}

QString read_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The deposits the session log shows typed: "> 173002/1234" lines.
QStringList typed_deposits(const QString &log)
{
    QStringList deposits;
    static const QRegularExpression deposit(QStringLiteral("> (1730[0-3][0-7]/[0-7]+)"));
    for (auto match = deposit.globalMatch(log); match.hasNext();)
        deposits.append(match.next().captured(1));
    return deposits;
}

} // namespace

class tst_window_restore : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;
    QTemporaryDir files_;

private slots:
    void initTestCase()
    {
        window_fixtures::keep_settings_in(settings_);
        // The journal of hand-edited words goes to the user's data folder: here, a test's own.
        qputenv("XDG_DATA_HOME", files_.path().toLocal8Bit());
    }
    void restore_from_a_saved_image();
    void cancel_types_nothing();
    void bad_files_type_nothing();
    void hand_edited_fields();
    void a_board_that_goes_silent_after_the_third_word();
    void a_block_of_zeros_is_asked_about_first();
    void an_image_whose_report_says_the_block_was_not_read();
    void the_question_defaults_to_not_writing();
    void a_digit_lost_in_the_middle_of_a_word();
    void a_board_silent_in_the_middle_of_a_word();

private:
    struct Session {
        Rig rig;
        AnsweredRestorePrompts prompts;
        QString log_file;

        explicit Session(const QString &log, const sim::FaultOptions &faults = {})
            : rig(config_1, faults)
            , log_file(log)
        {
            rig.window->set_restore_prompts(prompts);
            rig.window->set_log_file_chooser([log](QWidget *) { return log; });
            window_fixtures::session_log_action(*rig.window)->trigger();
            window_fixtures::tool_tabs(*rig.window)->setCurrentIndex(1);
        }
        device::SetpointView &view() const { return *window_fixtures::setpoint_view(*rig.window); }
        app::RestoreDialog *dialog() const { return rig.window->findChild<app::RestoreDialog *>(); }
        bool wait_dialog()
        {
            return QTest::qWaitFor([&] { return dialog() != nullptr; }, restore_seconds * 1000);
        }
        bool wait_done()
        {
            return QTest::qWaitFor(
                [&] { return !rig.window->restore().busy() && rig.engine().idle(); }, restore_seconds * 1000);
        }
        QString message() const { return window_fixtures::status_bar(*rig.window)->message_line()->text(); }
        QString log() const
        {
            rig.window->session_log().stop();
            return read_text(log_file);
        }
    };
};

void tst_window_restore::restore_from_a_saved_image()
{
    Session session(files_.filePath(QStringLiteral("restore.log")));
    const odt::SetpointWords wanted = image_words(session.rig.contents);
    session.prompts.file = files_.filePath(QStringLiteral("konfig1.bin"));
    write_image(session.prompts.file, config_1, wanted);
    session.view().restore_file_button()->click();
    QVERIFY(session.wait_dialog());

    // No report beside the image: the dialog says nothing is known of where the words came from.
    QCOMPARE(session.prompts.cautions, QStringList());
    QCOMPARE(session.dialog()->source_note()->text(),
        QStringLiteral(
            "Отчёта о чтении рядом с образом нет: неизвестно, был ли блок уставок считан с платы."));
    QTableWidget *table = session.dialog()->table();
    QCOMPARE(table->rowCount(), 16);
    QCOMPARE(table->item(3, 0)->text(), QStringLiteral("173006"));
    QCOMPARE(table->item(3, 1)->text(),
        QStringLiteral("%1").arg(session.rig.contents.setpoints[3], 6, 8, QLatin1Char('0')));
    QCOMPARE(table->item(3, 2)->text(), QStringLiteral("000000"));
    int bold = 0;
    for (int row = 0; row < 16; ++row)
        bold += table->item(row, 2)->font().bold() ? 1 : 0;
    QCOMPARE(bold, 5);
    QVERIFY(!table->item(1, 2)->font().bold());

    session.dialog()->write_button()->click();
    // While the block is written, a read is refused with the reason.
    session.view().read_button(device::SetpointHalf::low)->click();
    QCOMPARE(
        session.message(), QStringLiteral("Идёт запись блока уставок: чтение возможно после её окончания."));
    QVERIFY(session.wait_done());

    QCOMPARE(session.message(), QStringLiteral("Блок уставок записан и проверен"));
    QCOMPARE(odt::setpoint_words(session.rig.store()), wanted);
    QCOMPARE(session.view().field(14)->text(), QStringLiteral("12345"));
    QCOMPARE(typed_deposits(session.log()),
        (QStringList{QStringLiteral("173000/1751"), QStringLiteral("173006/0"),
            QStringLiteral("173020/177777"), QStringLiteral("173030/400"), QStringLiteral("173034/12345")}));

    const QString journal = read_text(session.prompts.file + QStringLiteral(".restore.log"));
    QVERIFY(journal.contains(QStringLiteral("источник ") + session.prompts.file));
    QVERIFY(journal.contains(QStringLiteral("173020  %1  177777  177777  *\n")
                                 .arg(session.rig.contents.setpoints[8], 6, 8, QLatin1Char('0'))));
    QVERIFY(journal.contains(QStringLiteral("итог: блок уставок записан и проверен\n")));
}

void tst_window_restore::cancel_types_nothing()
{
    Session session(files_.filePath(QStringLiteral("cancel.log")));
    session.prompts.file = files_.filePath(QStringLiteral("cancel.bin"));
    write_image(session.prompts.file, config_1, image_words(session.rig.contents));
    session.view().restore_file_button()->click();
    QVERIFY(session.wait_dialog());
    session.dialog()->cancel_button()->click();
    QVERIFY(session.wait_done());
    QTest::qWait(200);
    QCOMPARE(session.message(), QStringLiteral("Запись блока уставок отменена."));
    QCOMPARE(typed_deposits(session.log()), QStringList());
    QCOMPARE(odt::setpoint_words(session.rig.store()), session.rig.contents.setpoints);
    QVERIFY(!QFile::exists(session.prompts.file + QStringLiteral(".restore.log")));
}

// A damaged file is refused with the reader's line; one of another configuration
// is asked about, and a "no" ends it: neither reads nor types anything.
void tst_window_restore::bad_files_type_nothing()
{
    Session session(files_.filePath(QStringLiteral("bad.log")));
    session.prompts.file = files_.filePath(QStringLiteral("damaged.bin"));
    write_image(session.prompts.file, config_1, image_words(session.rig.contents));
    QFile damaged(session.prompts.file);
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    damaged.seek(40);
    damaged.write("\xA5", 1);
    damaged.close();
    session.view().restore_file_button()->click();
    QCOMPARE(session.prompts.refusals.size(), 1);
    QVERIFY2(session.prompts.refusals[0].contains(QStringLiteral("record ")),
        qPrintable(session.prompts.refusals[0]));
    QVERIFY(session.rig.engine().idle());

    session.prompts.file = files_.filePath(QStringLiteral("konfig5.bin"));
    write_image(session.prompts.file, 4, image_words(session.rig.contents));
    session.view().restore_file_button()->click();
    QCOMPARE(session.prompts.questions,
        QStringList{
            QStringLiteral("Файл снят с конфигурации \"5\", а выбрана \"1\". Записать его блок уставок?")});
    QVERIFY(session.rig.engine().idle());
    QVERIFY(!session.rig.window->restore().busy());
    QVERIFY(!session.log().contains(QStringLiteral("> R1/")));
}

void tst_window_restore::hand_edited_fields()
{
    Session session(files_.filePath(QStringLiteral("fields.log")));
    // The operator reads the block first, then changes one word.
    for (const auto half : {device::SetpointHalf::low, device::SetpointHalf::high}) {
        session.view().read_button(half)->click();
        QVERIFY(session.rig.wait_idle(restore_seconds));
    }
    QCOMPARE(odt::setpoint_words(session.rig.store()), session.rig.contents.setpoints);
    QLineEdit *field = session.view().field(2);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("9"));
    QVERIFY(!session.view().write_fields_button()->isEnabled());
    QVERIFY(session.view().field_reason()->text().contains(QStringLiteral("Только восьмеричные цифры")));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("7070"));
    QVERIFY(session.view().write_fields_button()->isEnabled());
    // "Отмена" first: the reads before the question leave the word typed in place.
    session.view().write_fields_button()->click();
    QVERIFY(session.wait_dialog());
    session.dialog()->cancel_button()->click();
    QVERIFY(session.wait_done());
    QCOMPARE(field->text(), QStringLiteral("7070"));
    QTRY_VERIFY(session.dialog() == nullptr);
    session.view().write_fields_button()->click();
    QVERIFY(session.wait_dialog());
    session.dialog()->write_button()->click();
    QVERIFY(session.wait_done());
    QCOMPARE(session.message(), QStringLiteral("Блок уставок записан и проверен"));
    QCOMPARE(typed_deposits(session.log()), QStringList{QStringLiteral("173004/7070")});
    const QString journal = read_text(odt::restore_journal_path(QString()));
    QVERIFY(journal.contains(QStringLiteral("источник поля, изменённые вручную")));
    QVERIFY(journal.contains(QStringLiteral("173004  %1  007070  007070  *\n")
                                 .arg(session.rig.contents.setpoints[2], 6, 8, QLatin1Char('0'))));
}

// The board deposits the third word and says nothing for a second: the time-out
// message, then the read-back; the box names the words not written, the
// journal the three that were typed.
void tst_window_restore::a_board_that_goes_silent_after_the_third_word()
{
    sim::FaultOptions faults;
    faults.mute_at_setpoint_write = 3;
    faults.mute_ns = 1'000'000'000;
    Session session(files_.filePath(QStringLiteral("silent.log")), faults);
    const odt::SetpointWords wanted = image_words(session.rig.contents);
    session.prompts.file = files_.filePath(QStringLiteral("silent.bin"));
    write_image(session.prompts.file, config_1, wanted);
    session.view().restore_file_button()->click();
    QVERIFY(session.wait_dialog());
    session.dialog()->write_button()->click();
    QVERIFY(session.wait_done());

    QStringList boxes;
    for (const QMessageBox *box : session.rig.window->findChildren<QMessageBox *>())
        boxes.append(box->text());
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0], QStringLiteral("Нет данных от МС1201."));
    QVERIFY2(boxes[1].startsWith(QStringLiteral("Запись прервана: плата не ответила. Набрано слов: 3.\n")),
        qPrintable(boxes[1]));
    QVERIFY(boxes[1].contains(QStringLiteral("173030: нужно 000400")));
    QVERIFY(boxes[1].contains(QStringLiteral("173034: нужно 012345")));
    QVERIFY(!boxes[1].contains(QStringLiteral("173020:")));
    const odt::SetpointWords read = odt::setpoint_words(session.rig.store());
    QCOMPARE(read[8], wanted[8]);
    QCOMPARE(read[12], session.rig.contents.setpoints[12]);
    const QString journal = read_text(session.prompts.file + QStringLiteral(".restore.log"));
    QVERIFY(journal.contains(QStringLiteral("набрано слов: 3 (173000 173006 173020)\n")));
}

// An image whose block is all zero, with no report beside it: asked first, and "Отмена" reads
// and types nothing; "Записать нули" goes on to the dialog.
void tst_window_restore::a_block_of_zeros_is_asked_about_first()
{
    Session session(files_.filePath(QStringLiteral("zeros.log")));
    session.prompts.file = files_.filePath(QStringLiteral("zeros.bin"));
    write_image(session.prompts.file, config_1, odt::SetpointWords{});
    session.view().restore_file_button()->click();
    QCOMPARE(session.prompts.cautions,
        QStringList{
            QStringLiteral("Все слова блока уставок в образе — нули.\n"
                           "Отчёта о чтении рядом с образом нет: неизвестно, был ли блок уставок считан "
                           "с платы.\n"
                           "Записав их, вы замените уставки станка нулями.|Записать нули")});
    QVERIFY(session.rig.engine().idle());
    QVERIFY(!session.rig.window->restore().busy());
    QCOMPARE(session.message(), QStringLiteral("Запись блока уставок отменена."));

    session.prompts.write_anyway = true;
    session.view().restore_file_button()->click();
    QVERIFY(session.wait_dialog());
    QCOMPARE(session.prompts.cautions.size(), 2);
    int zeros = 0;
    for (int row = 0; row < 16; ++row)
        zeros += session.dialog()->table()->item(row, 2)->text() == QStringLiteral("000000") ? 1 : 0;
    QCOMPARE(zeros, 16);
    // And then the dialog's own default, "Отмена", as ever.
    QVERIFY(session.dialog()->cancel_button()->isDefault());
    session.dialog()->cancel_button()->click();
    QVERIFY(session.wait_done());
    // Only the block was read, before the dialog: "R1/" of its reads, never a deposit.
    QCOMPARE(typed_deposits(session.log()), QStringList());
    QCOMPARE(odt::setpoint_words(session.rig.store()), session.rig.contents.setpoints);
}

// Saved after the low half only: the report beside the image says the high half was not read.
void tst_window_restore::an_image_whose_report_says_the_block_was_not_read()
{
    Session session(files_.filePath(QStringLiteral("half.log")));
    session.view().read_button(device::SetpointHalf::low)->click();
    QVERIFY(session.rig.wait_idle(restore_seconds));
    window_fixtures::AnsweredPrompts saves;
    saves.file_name = files_.filePath(QStringLiteral("half.bin"));
    session.rig.window->set_save_prompts(saves);
    window_fixtures::save_image_button(*session.rig.window)->click();
    QCOMPARE(saves.failures, QStringList());
    QCOMPARE(saves.gaps.size(), 1);
    QVERIFY2(saves.gaps[0].contains(QStringLiteral("блок уставок 173020-173036")), qPrintable(saves.gaps[0]));

    session.prompts.file = saves.file_name;
    session.prompts.write_anyway = true;
    session.view().restore_file_button()->click();
    QCOMPARE(session.prompts.cautions,
        QStringList{
            QStringLiteral("По отчёту о чтении в образе не слова платы: блок уставок 173020-173036 — не "
                           "считан.\n"
                           "Записав их, вы замените ими уставки станка.|Записать всё равно")});
    QVERIFY(session.wait_dialog());
    QCOMPARE(session.dialog()->source_note()->text(),
        QStringLiteral(
            "По отчёту о чтении блок уставок 173000-173016 — проверен, 173020-173036 — не считан."));
    session.dialog()->cancel_button()->click();
    QVERIFY(session.wait_done());
    QCOMPARE(typed_deposits(session.log()), QStringList());
}

// The real question: Return and Escape answer "Отмена"; only the button writes.
void tst_window_restore::the_question_defaults_to_not_writing()
{
    const auto box = app::make_caution_question(
        nullptr, QStringLiteral("Все слова блока уставок в образе — нули."), QStringLiteral("Записать нули"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Записать в плату"));
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("Отмена"));
    QCOMPARE(box->escapeButton(), box->defaultButton());
    QCOMPARE(box->buttons().size(), 2);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        app::DialogRestorePrompts prompts;
        QTimer::singleShot(50, [key] {
            if (QWidget *modal = QApplication::activeModalWidget())
                QTest::keyClick(modal, key);
        });
        QVERIFY(!prompts.confirm_caution(nullptr, QStringLiteral("Все слова блока уставок в образе — нули."),
            QStringLiteral("Записать нули")));
    }
    app::DialogRestorePrompts prompts;
    QTimer::singleShot(50, [] {
        auto *modal = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        for (QAbstractButton *button : modal ? modal->buttons() : QList<QAbstractButton *>()) {
            if (button->text() == QStringLiteral("Записать нули"))
                button->click();
        }
    });
    QVERIFY(prompts.confirm_caution(nullptr, QStringLiteral("Все слова блока уставок в образе — нули."),
        QStringLiteral("Записать нули")));
}

// The third digit of 177777 into 173020 never reaches the board: the word is
// typed again from its address, and the block is written and proven. While it
// is written, another configuration and another port are refused.
void tst_window_restore::a_digit_lost_in_the_middle_of_a_word()
{
    sim::FaultOptions faults;
    faults.keys = {{"173020/", 1, 3, std::nullopt}};
    Session session(files_.filePath(QStringLiteral("lost.log")), faults);
    const odt::SetpointWords wanted = image_words(session.rig.contents);
    session.prompts.file = files_.filePath(QStringLiteral("lost.bin"));
    write_image(session.prompts.file, config_1, wanted);
    session.view().restore_file_button()->click();
    QVERIFY(session.wait_dialog());
    session.dialog()->write_button()->click();
    QVERIFY(session.rig.window->restore().busy());
    session.rig.window->select_configuration(4);
    QCOMPARE(session.message(),
        QStringLiteral("Идёт запись блока уставок: выбрать другую конфигурацию можно после её окончания."));
    QCOMPARE(session.rig.store().configuration(), config_1);
    session.rig.window->open_selected_port();
    QCOMPARE(session.message(),
        QStringLiteral("Идёт запись блока уставок: выбрать другой порт можно после её окончания."));
    QVERIFY(session.rig.window->port().is_open());
    QVERIFY(session.wait_done());

    QCOMPARE(session.message(), QStringLiteral("Блок уставок записан и проверен"));
    QCOMPARE(odt::setpoint_words(session.rig.store()), wanted);
    // Typed again from its address once the lost digit's echo did not come, all six digits of it.
    const QString log = session.log();
    QVERIFY2(log.contains(QStringLiteral("> 173020/177173020/177777\n")), qPrintable(log));
}

// The board falls silent after the second digit of 177777 into 173020, for a
// second and a half: no CR closes the digits, so the word keeps its old value.
// Read again once the board answers, every word is the old one or the wanted one.
void tst_window_restore::a_board_silent_in_the_middle_of_a_word()
{
    sim::FaultOptions faults;
    faults.keys = {{"173020/", 1, 3, std::nullopt, true}};
    faults.mute_ns = 1'500'000'000;
    Session session(files_.filePath(QStringLiteral("mute.log")), faults);
    const odt::SetpointWords before = session.rig.contents.setpoints;
    const odt::SetpointWords wanted = image_words(session.rig.contents);
    session.prompts.file = files_.filePath(QStringLiteral("mute.bin"));
    write_image(session.prompts.file, config_1, wanted);
    session.view().restore_file_button()->click();
    QVERIFY(session.wait_dialog());
    session.dialog()->write_button()->click();
    QVERIFY(session.wait_done());
    QVERIFY(session.rig.open_box());

    QTest::qWait(1500);
    for (const auto half : {device::SetpointHalf::low, device::SetpointHalf::high}) {
        session.view().read_button(half)->click();
        QVERIFY(session.rig.wait_idle(restore_seconds));
        QCOMPARE(session.rig.store().setpoint_check[static_cast<std::size_t>(half)], device::Check::verified);
    }
    const odt::SetpointWords read = odt::setpoint_words(session.rig.store());
    for (int k = 0; k < device::setpoint_words; ++k)
        QVERIFY2(read[k] == before[k] || read[k] == wanted[k], qPrintable(QString::number(k)));
    QCOMPARE(read[3], wanted[3]); // written before the silence
    QCOMPARE(read[8], before[8]); // being typed when it fell
}

QTEST_MAIN(tst_window_restore)
#include "tst_window_restore.moc"
