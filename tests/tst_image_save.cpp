#include "tst_image_fixtures.h"

#include "app/floppy_icon.h"
#include "app/save_actions.h"
#include "device/mem_map.h"
#include "image/file_names.h"
#include "image/image_file.h"
#include "image/image_reader.h"
#include "image/image_record.h"
#include "image/read_report.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using fixtures::bytes_of;
using fixtures::span_of;

namespace {

// Answers the questions of a save as a test tells it to, and remembers what was asked.
struct ScriptedPrompts : app::SavePrompts {
    QString file; // empty: the operator cancels the save dialog
    bool overwrite = true; // the answer to "Такой файл существует."
    std::function<void()> while_asking;
    int overwrite_questions = 0;
    QList<image::FileStatus> failures;

    QString choose_file(QWidget *, const image::SaveProposal &) override
    {
        if (while_asking)
            while_asking();
        return file;
    }
    bool confirm_overwrite(QWidget *) override
    {
        ++overwrite_questions;
        return overwrite;
    }
    bool report_failure(QWidget *, const image::FileStatus &status) override
    {
        failures << status;
        return false;
    }
    bool confirm_gaps(QWidget *, const QString &gaps) override
    {
        gaps_asked << gaps;
        return save_with_gaps;
    }
    void report_not_written(QWidget *, const image::FileStatus &status) override
    {
        reports_not_written << status;
    }
    app::UnsavedAnswer ask_unsaved(QWidget *, const QString &) override { return app::UnsavedAnswer::cancel; }
    bool confirm_stop_read(QWidget *) override { return false; }

    bool save_with_gaps = true;
    QStringList gaps_asked;
    QList<image::FileStatus> reports_not_written;
};

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_old_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Lets a test meet the real dialogs: each modal window that opens gets the next of the scripted
// actions; the titles of all of them are kept, so that an extra question would show.
// Typed where the operator types it: selectFile() leaves the name field alone once the field
// has the focus, which it gets at some moment after the dialog shows.
void type_file_name(QFileDialog *dialog, const QString &path)
{
    auto *name_field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name_field);
    name_field->setText(path);
}

// The question before an empty store of configuration "1" is saved: "Сохранить как есть" clicked,
// or `key` pressed.
std::function<void(QWidget *)> answer_gaps(std::optional<Qt::Key> key = std::nullopt)
{
    return [key](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(
            box->text(), QStringLiteral("Не считаны: микросхемы 1–6, блок уставок.\nСохранить как есть?"));
        if (key) {
            QTest::keyClick(box, *key);
            return;
        }
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::AcceptRole)
                button->click();
        }
    };
}

class ModalScript : public QObject {
public:
    explicit ModalScript(QList<std::function<void(QWidget *)>> actions)
        : actions_(std::move(actions))
    {
        connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
        timer_.start(5);
    }
    QStringList seen;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == last_ || actions_.isEmpty())
            return;
        last_ = modal;
        seen << modal->windowTitle();
        actions_.takeFirst()(modal);
    }

    QTimer timer_;
    QWidget *last_ = nullptr;
    QList<std::function<void(QWidget *)>> actions_;
};

} // namespace

class tst_image_save : public QObject {
    Q_OBJECT
private slots:
    void full_image_saved_as_shown_after_the_questions();
    void saving_twice_gives_identical_files();
    void cancel_keeps_the_old_file_data();
    void cancel_keeps_the_old_file();
    void bank_file_data();
    void bank_file();
    void file_that_cannot_be_created_data();
    void file_that_cannot_be_created();
    void failed_write_leaves_the_old_file();
    void read_only_folder_keeps_the_old_file();
    void full_device_reports_its_reason();
    void dialogs_are_set_up_as_the_window_shows_them();
    void unsaved_question_says_what_would_be_lost_data();
    void unsaved_question_says_what_would_be_lost();
    void a_file_with_gaps_is_asked_about_first_data();
    void a_file_with_gaps_is_asked_about_first();
    void a_verified_store_is_saved_unasked();
    void the_read_report_beside_the_image();
    void real_dialogs_ask_once_and_keep_the_old_file_on_cancel();
    void failure_report_names_file_and_reason();
    void a_failed_save_offers_the_dialog_again();
    void floppy_icon_is_a_blue_disk();
    void proposed_names_data();
    void proposed_names();
    void a_save_settles_the_chips_read_only_when_written();
    void a_store_with_nothing_read_is_saved_all_the_same();

private:
    QTemporaryDir dir_;
};

void tst_image_save::full_image_saved_as_shown_after_the_questions()
{
    device::DeviceStore store;
    store.set_configuration(4);
    ScriptedPrompts prompts;
    prompts.file = dir_.filePath(QStringLiteral("image.bin"));
    // A chip read that completes while the dialog is open is in the file.
    prompts.while_asking = [&] { store.chip(2)[7] = 0x5A; };

    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::saved);
    QCOMPARE(prompts.overwrite_questions, 0);
    const QByteArray file = read_all(prompts.file);
    const auto decoded = image::decode_image(span_of(file));
    QVERIFY(!decoded.error);
    QCOMPARE(int(decoded.contents.chip(2)[7]), 0x5A);
    QCOMPARE(int(decoded.contents.header[255]), 4 + 10);
    QVERIFY(prompts.failures.isEmpty());
}

void tst_image_save::saving_twice_gives_identical_files()
{
    device::DeviceStore store;
    ScriptedPrompts prompts;
    prompts.file = dir_.filePath(QStringLiteral("twice.bin"));
    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::saved);
    const QByteArray first = read_all(prompts.file);
    QCOMPARE(first.size(), 24275);

    const QString second_name = dir_.filePath(QStringLiteral("twice-2.bin"));
    prompts.file = second_name;
    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::saved);
    QCOMPARE(read_all(second_name), first);

    // Over the first one: asked once, answered OK, the same bytes again.
    prompts.file = dir_.filePath(QStringLiteral("twice.bin"));
    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::saved);
    QCOMPARE(prompts.overwrite_questions, 1);
    QCOMPARE(read_all(prompts.file), first);
}

void tst_image_save::cancel_keeps_the_old_file_data()
{
    QTest::addColumn<bool>("bank_file");
    QTest::addColumn<bool>("dialog_cancelled");
    QTest::newRow("full image, Cancel on the question") << false << false;
    QTest::newRow("bank file, Cancel on the question") << true << false;
    QTest::newRow("full image, dialog cancelled") << false << true;
    QTest::newRow("bank file, dialog cancelled") << true << true;
}

void tst_image_save::cancel_keeps_the_old_file()
{
    QFETCH(bool, bank_file);
    QFETCH(bool, dialog_cancelled);
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("keep.bin"));
    const QByteArray old = QByteArray("the engineer's earlier dump\n").repeated(100);
    write_old_file(path, old);

    const auto store = fixtures::varied_store(3);
    const auto header = store->image_header;
    ScriptedPrompts prompts;
    prompts.file = dialog_cancelled ? QString() : path;
    prompts.overwrite = false;
    const auto outcome = bank_file ? app::save_bank_file_as(nullptr, *store, 5, prompts)
                                   : app::save_full_image_as(nullptr, *store, prompts);
    QCOMPARE(outcome, app::SaveOutcome::cancelled);
    QCOMPARE(prompts.overwrite_questions, dialog_cancelled ? 0 : 1);
    QCOMPARE(read_all(path), old);
    QVERIFY(store->image_header == header); // nothing was written, so words 0, 16 and 255 are untouched
    QCOMPARE(QDir(here.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.bin")});
}

void tst_image_save::bank_file_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("chip");
    QTest::newRow("chip 0, bank 0, page 0") << 0x00000 << 0;
    QTest::newRow("chip 3, bank 1, page 2") << 0x20103 << 3;
    QTest::newRow("chip 15, bank 6, page 7") << 0x7060F << 15;
}

void tst_image_save::bank_file()
{
    QFETCH(int, tag);
    QFETCH(int, chip);
    ScriptedPrompts prompts;
    prompts.file = dir_.filePath(QStringLiteral("bank-%1.bin").arg(tag));

    // Never read: 8192 bytes of 0xFF.
    device::DeviceStore unread;
    QCOMPARE(app::save_bank_file_as(nullptr, unread, tag, prompts), app::SaveOutcome::saved);
    QCOMPARE(read_all(prompts.file), QByteArray(8192, '\xFF'));

    const auto store = fixtures::varied_store(11);
    QCOMPARE(app::save_bank_file_as(nullptr, *store, tag, prompts), app::SaveOutcome::saved);
    QCOMPARE(read_all(prompts.file), bytes_of(store->chip(chip)));
}

void tst_image_save::file_that_cannot_be_created_data()
{
    // Root may write anywhere on a disk, so these are places that nobody can create a file in.
    const QString plain = dir_.filePath(QStringLiteral("plain-file"));
    write_old_file(plain, "x");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error"); // 0: whatever the system says
    QTest::newRow("under a plain file") << plain + QStringLiteral("/image.bin") << ENOTDIR;
    QTest::newRow("missing folder") << dir_.filePath(QStringLiteral("no/such/image.bin")) << ENOENT;
    QTest::newRow("/proc") << QStringLiteral("/proc/velestra-image.bin") << 0;
}

void tst_image_save::file_that_cannot_be_created()
{
    QFETCH(QString, path);
    QFETCH(int, error);
    device::DeviceStore store;
    ScriptedPrompts prompts;
    prompts.file = path;
    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::failed);
    QCOMPARE(prompts.failures.size(), 1);
    const image::FileStatus &status = prompts.failures.first();
    QCOMPARE(status.failure, image::FileStatus::cannot_create);
    QCOMPARE(status.file_name, path);
    QVERIFY(!status.reason.isEmpty());
    if (error != 0) {
        QCOMPARE(status.reason, system_reason(error));
        QCOMPARE(status.system_error, error);
    }
    QVERIFY(!QFileInfo::exists(path));
}

// A disk that fills up in the middle of the file: the file-size limit makes the write fail the same
// way, with the system's own reason, and no device has to be filled.
void tst_image_save::failed_write_leaves_the_old_file()
{
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("image.bin"));
    const QByteArray old = QByteArray("an earlier image that must survive\n").repeated(50);
    write_old_file(path, old);

    const auto store = fixtures::varied_store(21);
    ScriptedPrompts prompts;
    prompts.file = path;

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto outcome = app::save_full_image_as(nullptr, *store, prompts);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    QCOMPARE(outcome, app::SaveOutcome::failed);
    QCOMPARE(prompts.failures.size(), 1);
    QCOMPARE(prompts.failures.first().failure, image::FileStatus::cannot_write);
    QCOMPARE(prompts.failures.first().file_name, path);
    QCOMPARE(prompts.failures.first().reason, system_reason(EFBIG));
    QCOMPARE(prompts.failures.first().system_error, EFBIG);
    QCOMPARE(read_all(path), old);
    QCOMPARE(QDir(here.path()).entryList(QDir::Files), QStringList{QStringLiteral("image.bin")});
}

void tst_image_save::read_only_folder_keeps_the_old_file()
{
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders; the cases above stand in for it");
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("image.bin"));
    write_old_file(path, "old");
    QVERIFY(QFile::setPermissions(here.path(), QFile::ReadOwner | QFile::ExeOwner));
    device::DeviceStore store;
    ScriptedPrompts prompts;
    prompts.file = path;
    const auto outcome = app::save_full_image_as(nullptr, store, prompts);
    QFile::setPermissions(here.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(outcome, app::SaveOutcome::failed);
    QCOMPARE(prompts.failures.first().file_name, path);
    QVERIFY(!prompts.failures.first().reason.isEmpty());
    QCOMPARE(read_all(path), QByteArray("old"));
}

void tst_image_save::full_device_reports_its_reason()
{
    const QString full = QStringLiteral("/dev/full");
    if (!QFileInfo(full).isWritable())
        QSKIP("no writable /dev/full here");
    device::DeviceStore store;
    ScriptedPrompts prompts;
    prompts.file = full;
    QCOMPARE(app::save_bank_file_as(nullptr, store, 0, prompts), app::SaveOutcome::failed);
    QCOMPARE(prompts.overwrite_questions, 1);
    QCOMPARE(prompts.failures.size(), 1);
    QCOMPARE(prompts.failures.first().file_name, full);
    QCOMPARE(prompts.failures.first().reason, system_reason(ENOSPC));
    QCOMPARE(prompts.failures.first().system_error, ENOSPC);
    // Still the device, not a plain file renamed over it.
    QVERIFY(!QFileInfo(full).isFile());
    QVERIFY(QFileInfo::exists(full));
}

void tst_image_save::dialogs_are_set_up_as_the_window_shows_them()
{
    const auto dialog = app::make_save_dialog(nullptr);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("bin"));
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Двоичный файл (*.bin)")});
    QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));

    const auto box = app::make_overwrite_question(nullptr);
    QCOMPARE(box->text(), QStringLiteral("Такой файл существует."));
    QCOMPARE(box->windowTitle(), QStringLiteral("Предупреждение"));
    QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);

    const auto unsaved = app::make_unsaved_question(nullptr, app::unsaved_question(true, false, false));
    QCOMPARE(
        unsaved->text(), QStringLiteral("Считанные микросхемы не сохранены в файл. Сохранить полный образ?"));
    QCOMPARE(unsaved->windowTitle(), QStringLiteral("Предупреждение"));
    QCOMPARE(unsaved->standardButtons(), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(unsaved->button(QMessageBox::Save)->text(), QStringLiteral("Сохранить"));
    QCOMPARE(unsaved->button(QMessageBox::Discard)->text(), QStringLiteral("Не сохранять"));
    QCOMPARE(unsaved->button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    QCOMPARE(unsaved->defaultButton(), unsaved->button(QMessageBox::Save));
    QCOMPARE(unsaved->escapeButton(), unsaved->button(QMessageBox::Cancel));

    const auto gaps
        = app::make_gaps_question(nullptr, QStringLiteral("Не считаны: микросхемы 2–6, блок уставок."));
    QCOMPARE(gaps->windowTitle(), QStringLiteral("Предупреждение"));
    QCOMPARE(gaps->text(), QStringLiteral("Не считаны: микросхемы 2–6, блок уставок.\nСохранить как есть?"));
    QCOMPARE(gaps->buttons().size(), 2);
    QCOMPARE(gaps->buttonRole(gaps->defaultButton()), QMessageBox::RejectRole);
    QCOMPARE(gaps->defaultButton()->text(), QStringLiteral("Отмена"));
    QCOMPARE(gaps->escapeButton(), gaps->defaultButton());
    for (QAbstractButton *button : gaps->buttons()) {
        if (button != gaps->defaultButton())
            QCOMPARE(button->text(), QStringLiteral("Сохранить как есть"));
    }

    const auto stop = app::make_stop_read_question(nullptr);
    QCOMPARE(stop->text(), QStringLiteral("Идёт чтение: оно будет прервано. Выбрать другую конфигурацию?"));
    QCOMPARE(stop->defaultButton()->text(), QStringLiteral("Отмена"));
    QCOMPARE(stop->escapeButton(), stop->defaultButton());
    QCOMPARE(stop->buttons().size(), 2);

    const image::FileStatus status{image::FileStatus::cannot_create,
        QStringLiteral("/media/usb/image.bin.txt"), system_reason(EISDIR), EISDIR};
    const auto report = app::make_report_failure(nullptr, status);
    QCOMPARE(report->windowTitle(), QStringLiteral("Предупреждение"));
    QVERIFY2(report->text().startsWith(QStringLiteral(
                 "Образ сохранён, но отчёт о чтении рядом с ним не записан.\nНе удаётся создать файл "
                 "\"/media/usb/image.bin.txt\".\n")),
        qPrintable(report->text()));
}

void tst_image_save::unsaved_question_says_what_would_be_lost_data()
{
    QTest::addColumn<bool>("chips");
    QTest::addColumn<bool>("setpoints");
    QTest::addColumn<bool>("read_stops");
    QTest::addColumn<QString>("question");
    QTest::newRow("chips") << true << false << false
                           << QStringLiteral(
                                  "Считанные микросхемы не сохранены в файл. Сохранить полный образ?");
    QTest::newRow("the block alone")
        << false << true << false
        << QStringLiteral("Считанный блок уставок не сохранён в файл. Сохранить полный образ?");
    QTest::newRow("both")
        << true << true << false
        << QStringLiteral("Считанные микросхемы и блок уставок не сохранены в файл. Сохранить полный образ?");
    QTest::newRow("chips, a read under way")
        << true << false << true
        << QStringLiteral("Считанные микросхемы не сохранены в файл. Идёт чтение: оно будет прервано. "
                          "Сохранить полный образ?");
}

void tst_image_save::unsaved_question_says_what_would_be_lost()
{
    QFETCH(bool, chips);
    QFETCH(bool, setpoints);
    QFETCH(bool, read_stops);
    QFETCH(QString, question);
    QCOMPARE(app::unsaved_question(chips, setpoints, read_stops), question);
}

// A store of configuration "1" with its first chip read plain: the question names the rest.
void tst_image_save::a_file_with_gaps_is_asked_about_first_data()
{
    QTest::addColumn<bool>("bank_file");
    QTest::addColumn<bool>("save_as_it_is");
    QTest::addColumn<QString>("gaps");
    const QString image_gaps = QStringLiteral("Не считаны: микросхемы 2–6, блок уставок.\n"
                                              "Считана без проверки: микросхема 1.");
    QTest::newRow("full image, Сохранить как есть") << false << true << image_gaps;
    QTest::newRow("full image, Отмена") << false << false << image_gaps;
    QTest::newRow("bank file of the chip read plain, Отмена")
        << true << false << QStringLiteral("Считана без проверки: микросхема 1.");
}

void tst_image_save::a_file_with_gaps_is_asked_about_first()
{
    QFETCH(bool, bank_file);
    QFETCH(bool, save_as_it_is);
    QFETCH(QString, gaps);
    QTemporaryDir here;
    device::DeviceStore store;
    const std::int32_t tag = device::mem_map_tags(0)[device::slot_of(2, 0)];
    store.begin_chip_read(device::tag_chip(tag), 1);
    store.chip_reads[device::tag_chip(tag)].end(device::ReadTime(1));
    store.rom_loaded[device::tag_chip(tag)] = 1;
    ScriptedPrompts prompts;
    prompts.file = here.filePath(QStringLiteral("gaps.bin"));
    prompts.save_with_gaps = save_as_it_is;
    int dialogs = 0;
    prompts.while_asking = [&] { ++dialogs; };
    const auto outcome = bank_file ? app::save_bank_file_as(nullptr, store, tag, prompts)
                                   : app::save_full_image_as(nullptr, store, prompts);
    QCOMPARE(prompts.gaps_asked, QStringList{gaps});
    QCOMPARE(outcome, save_as_it_is ? app::SaveOutcome::saved : app::SaveOutcome::cancelled);
    // Asked before the file name: "Отмена" opens no dialog and writes nothing.
    QCOMPARE(dialogs, save_as_it_is ? 1 : 0);
    QCOMPARE(QFileInfo::exists(prompts.file), save_as_it_is);
    QCOMPARE(store.holds_unsaved_chips(), !save_as_it_is || bank_file);
}

// Everything verified: no question.
void tst_image_save::a_verified_store_is_saved_unasked()
{
    device::DeviceStore store;
    const device::MemMapTags tags = device::mem_map_tags(0);
    for (int slot = device::first_tagged_slot(tags, 0); slot >= 0;
         slot = device::first_tagged_slot(tags, slot + 1)) {
        const int chip = device::tag_chip(tags[slot]);
        store.begin_chip_read(chip, 1);
        store.chip_reads[chip].end(device::ReadTime(1));
        store.rom_loaded[chip] = 1;
        store.rom_check[chip] = device::Check::verified;
    }
    for (const auto half : {device::SetpointHalf::low, device::SetpointHalf::high}) {
        store.begin_setpoint_read(half, 1);
        store.setpoint_loaded[static_cast<std::size_t>(half)] = 1;
        store.setpoint_check[static_cast<std::size_t>(half)] = device::Check::verified;
    }
    ScriptedPrompts prompts;
    prompts.file = dir_.filePath(QStringLiteral("verified.bin"));
    prompts.save_with_gaps = false;
    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::saved);
    QCOMPARE(prompts.gaps_asked, QStringList());
    QCOMPARE(app::save_bank_file_as(nullptr, store, tags[device::slot_of(6, 2)], prompts),
        app::SaveOutcome::saved);
    QCOMPARE(prompts.gaps_asked, QStringList());
}

// The report goes beside the image, named for it, its CRC the file's; a report that cannot be
// written (a folder where it would go) is told, and the image is saved all the same.
void tst_image_save::the_read_report_beside_the_image()
{
    QTemporaryDir here;
    const auto store = fixtures::varied_store(5);
    ScriptedPrompts prompts;
    prompts.file = here.filePath(QStringLiteral("konfig.bin"));
    QString saved_as;
    QCOMPARE(app::save_full_image_as(nullptr, *store, prompts, &saved_as), app::SaveOutcome::saved);
    QCOMPARE(prompts.reports_not_written.size(), 0);
    const QByteArray image = read_all(prompts.file);
    const std::optional<image::ReadReport> report
        = image::parse_read_report(QString::fromUtf8(read_all(prompts.file + QStringLiteral(".txt"))));
    QVERIFY(report);
    QCOMPARE(report->image_name, QStringLiteral("konfig.bin"));
    QCOMPARE(report->image_crc, std::optional<std::uint16_t>(image::crc16_umts(span_of(image))));
    QCOMPARE(report->configuration, store->configuration() + 1);

    prompts.file = here.filePath(QStringLiteral("blocked.bin"));
    QVERIFY(QDir(here.path()).mkdir(QStringLiteral("blocked.bin.txt")));
    QCOMPARE(app::save_full_image_as(nullptr, *store, prompts), app::SaveOutcome::saved);
    QCOMPARE(read_all(prompts.file), image);
    QCOMPARE(prompts.failures.size(), 0);
    QCOMPARE(prompts.reports_not_written.size(), 1);
    QCOMPARE(prompts.reports_not_written.first().file_name, here.filePath(QStringLiteral("blocked.bin.txt")));
    QVERIFY(!prompts.reports_not_written.first().reason.isEmpty());
    QVERIFY(QFileInfo(here.filePath(QStringLiteral("blocked.bin.txt"))).isDir());
    QVERIFY(!store->holds_unsaved_chips());
    // A bank file is no image: no report beside it.
    prompts.file = here.filePath(QStringLiteral("bank.bin"));
    QCOMPARE(app::save_bank_file_as(nullptr, *store, 3, prompts), app::SaveOutcome::saved);
    QVERIFY(!QFileInfo::exists(prompts.file + QStringLiteral(".txt")));
}

// Through the real save dialog and the real question, as the window calls the save: the dialog gets a name
// without the extension, the question comes once (Qt's own is off) and Escape answers Cancel; then Return
// answers OK, the default.
void tst_image_save::real_dialogs_ask_once_and_keep_the_old_file_on_cancel()
{
    const QString path = dir_.filePath(QStringLiteral("real.bin"));
    const QByteArray old("old");
    write_old_file(path, old);
    device::DeviceStore store;
    app::DialogPrompts prompts;

    auto choose = [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        // Offered first: the configuration and the day, and a warning that nothing was read.
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
            image::proposed_image_name(0, QDate::currentDate()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Сохранить как: ни одна микросхема ещё не считана"));
        type_file_name(dialog, dir_.filePath(QStringLiteral("real")));
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, as its Save button does
    };
    auto press = [](Qt::Key key) {
        return [key](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Такой файл существует."));
            QTest::keyClick(box, key);
        };
    };

    // Nothing read: asked first, and Return answers "Отмена", the default.
    {
        ModalScript script({answer_gaps(Qt::Key_Return)});
        QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::cancelled);
        QCOMPARE(script.seen, QStringList{QStringLiteral("Предупреждение")});
        QCOMPARE(read_all(path), old);
    }
    {
        ModalScript script({answer_gaps(), choose, press(Qt::Key_Escape)});
        QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::cancelled);
        QCOMPARE(script.seen.size(), 3);
        QCOMPARE(script.seen.last(), QStringLiteral("Предупреждение"));
        QCOMPARE(read_all(path), old);
    }
    {
        ModalScript script({answer_gaps(), choose, press(Qt::Key_Return)});
        QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::saved);
        QCOMPARE(script.seen.size(), 3);
        QCOMPARE(read_all(path).size(), 24275);
    }
}

void tst_image_save::failure_report_names_file_and_reason()
{
    const image::FileStatus status{image::FileStatus::cannot_create, QStringLiteral("/media/usb/image.bin"),
        system_reason(EROFS), EROFS};
    const auto box = app::make_failure_report(nullptr, status);
    QCOMPARE(box->windowTitle(), QStringLiteral("Ошибка"));
    QCOMPARE(box->text(),
        QStringLiteral(
            "Не удаётся создать файл \"/media/usb/image.bin\".\nДиск доступен только для чтения."));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("Выбрать другой файл…"));
    QCOMPARE(box->escapeButton()->text(), QStringLiteral("Отмена"));
    QCOMPARE(box->buttons().size(), 2);
}

// The real dialogs: a save that fails says why and opens the save dialog again, until the file is
// written or the operator gives up.
void tst_image_save::a_failed_save_offers_the_dialog_again()
{
    const QString missing = dir_.filePath(QStringLiteral("no-such-folder/image.bin"));
    const QString good = dir_.filePath(QStringLiteral("chosen-again.bin"));
    QFile::remove(good);
    device::DeviceStore store;
    app::DialogPrompts prompts;
    auto choose = [](const QString &path) {
        return [path](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            type_file_name(dialog, path);
            static_cast<QDialog *>(dialog)->accept();
        };
    };
    auto answer_failure = [&](Qt::Key key) {
        return [key, missing](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QCOMPARE(box->text(),
                QStringLiteral("Не удаётся создать файл \"%1\".\nТакой папки нет.")
                    .arg(QDir::toNativeSeparators(missing)));
            QTest::keyClick(box, key);
        };
    };
    {
        ModalScript script({answer_gaps(), choose(missing), answer_failure(Qt::Key_Escape)});
        QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::failed);
        QCOMPARE(script.seen.size(), 3);
    }
    {
        ModalScript script({answer_gaps(), choose(missing), answer_failure(Qt::Key_Return), choose(good)});
        QString saved_as;
        QCOMPARE(app::save_full_image_as(nullptr, store, prompts, &saved_as), app::SaveOutcome::saved);
        QCOMPARE(script.seen.size(), 4);
        QCOMPARE(saved_as, QDir::toNativeSeparators(good));
        QCOMPARE(read_all(good).size(), 24275);
    }
}

void tst_image_save::floppy_icon_is_a_blue_disk()
{
    const QIcon icon = app::floppy_icon();
    QVERIFY(icon.availableSizes().contains(QSize(24, 24)));
    const QImage picture = icon.pixmap(24, 24).toImage();
    QCOMPARE(picture.size(), QSize(24, 24));
    const QColor body = picture.pixelColor(4, 11);
    QVERIFY2(body.blue() > 150 && body.red() < 100, qPrintable(body.name()));
    QCOMPARE(picture.pixelColor(23, 0).alpha(), 0); // the cut corner
    QVERIFY(picture.pixelColor(12, 17).lightness() > 200); // the label
}

void tst_image_save::proposed_names_data()
{
    QTest::addColumn<int>("configuration");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("bank");
    QTest::newRow("configuration 1, bank 2 page 0")
        << 0 << device::cell_tag(0, 2, 0) << "konfig1_2026-12-16.bin"
        << "konfig1_bank2_str0_2026-12-16.bin";
    QTest::newRow("configuration 22, bank 6 page 7")
        << 21 << device::cell_tag(15, 6, 7) << "konfig22_2026-12-16.bin"
        << "konfig22_bank6_str7_2026-12-16.bin";
}

void tst_image_save::proposed_names()
{
    QFETCH(int, configuration);
    QFETCH(int, tag);
    QFETCH(QString, image);
    QFETCH(QString, bank);
    const QDate day(2026, 12, 16);
    QCOMPARE(image::proposed_image_name(configuration, day), image);
    QCOMPARE(image::proposed_bank_name(configuration, tag, day), bank);
}

// Chips read and not saved stay unsaved after a save that failed, and only then.
void tst_image_save::a_save_settles_the_chips_read_only_when_written()
{
    device::DeviceStore store;
    store.rom_loaded[3] = 1;
    store.chip(3)[0] = 0x42;
    ScriptedPrompts prompts;
    prompts.file = dir_.filePath(QStringLiteral("no-such-folder/image.bin"));
    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::failed);
    QVERIFY(store.holds_unsaved_chips());
    prompts.file = QString();
    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::cancelled);
    QVERIFY(store.holds_unsaved_chips());
    prompts.file = dir_.filePath(QStringLiteral("settled.bin"));
    QCOMPARE(app::save_full_image_as(nullptr, store, prompts), app::SaveOutcome::saved);
    QVERIFY(!store.holds_unsaved_chips());
    // A bank file is no full image: it settles nothing.
    store.chip(3)[0] = 0x43;
    prompts.file = dir_.filePath(QStringLiteral("bank.bin"));
    QCOMPARE(app::save_bank_file_as(nullptr, store, 3, prompts), app::SaveOutcome::saved);
    QVERIFY(store.holds_unsaved_chips());
}

void tst_image_save::a_store_with_nothing_read_is_saved_all_the_same()
{
    device::DeviceStore store;
    store.set_configuration(6);
    const QDate day(2026, 12, 16);
    QCOMPARE(image::full_image_proposal(store, day).file_name, QStringLiteral("konfig7_2026-12-16.bin"));
    QCOMPARE(image::full_image_proposal(store, day).title,
        QStringLiteral("Сохранить как: ни одна микросхема ещё не считана"));
    store.rom_loaded[0] = 1;
    QCOMPARE(image::full_image_proposal(store, day).title, QStringLiteral("Сохранить как"));
}

QTEST_MAIN(tst_image_save)
#include "tst_image_save.moc"
