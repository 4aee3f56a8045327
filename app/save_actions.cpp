#include "app/save_actions.h"

#include "app/file_failure_text.h"
#include "app/russian_file_dialog.h"
#include "device/mem_map.h"
#include "device/read_gaps.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <functional>

namespace app {

namespace {

// Steps 1 and 2 of both saves: the file name, and the question when it names an existing file.
QString ask_file_name(QWidget *parent, SavePrompts &prompts, const image::SaveProposal &proposal)
{
    const QString file_name = prompts.choose_file(parent, proposal);
    if (file_name.isEmpty())
        return {};
    if (QFileInfo::exists(file_name) && !prompts.confirm_overwrite(parent))
        return {};
    return file_name;
}

// Asks for a file and writes it with `write` until it is written, the operator cancels, or he
// chooses no other file after a failure.
SaveOutcome save_as(QWidget *parent, SavePrompts &prompts, const image::SaveProposal &proposal,
    const std::function<image::FileStatus(const QString &)> &write, QString *saved_as)
{
    for (;;) {
        const QString file_name = ask_file_name(parent, prompts, proposal);
        if (file_name.isEmpty())
            return SaveOutcome::cancelled;
        const image::FileStatus status = write(file_name);
        if (status.ok()) {
            if (saved_as)
                *saved_as = status.file_name;
            return SaveOutcome::saved;
        }
        if (!prompts.report_failure(parent, status))
            return SaveOutcome::failed;
    }
}

// Asked before the file name: the operator who would rather read the rest first loses nothing.
bool gaps_accepted(QWidget *parent, SavePrompts &prompts, const QString &gaps)
{
    return gaps.isEmpty() || prompts.confirm_gaps(parent, gaps);
}

} // namespace

image::ReportContext steady_report_context()
{
    image::ReportContext context;
    context.wall_now = QDateTime::currentDateTime();
    context.clock_now
        = std::chrono::duration_cast<device::ReadTime>(std::chrono::steady_clock::now().time_since_epoch());
    return context;
}

SaveOutcome save_full_image_as(QWidget *parent, device::DeviceStore &store, SavePrompts &prompts,
    QString *saved_as, const ReportContextSource &report_context)
{
    if (!gaps_accepted(
            parent, prompts, device::image_gaps(store, device::mem_map_tags(store.configuration()))))
        return SaveOutcome::cancelled;
    // The store is taken as it is when the file is written: a read that finished while the
    // dialogs were open is in.
    const auto write = [&](const QString &file_name) {
        const image::FileStatus status = image::save_full_image(file_name, store);
        if (!status.ok())
            return status;
        const image::FileStatus report = image::save_read_report(status.file_name, store, report_context());
        if (!report.ok())
            prompts.report_not_written(parent, report);
        return status;
    };
    return save_as(parent, prompts, image::full_image_proposal(store, QDate::currentDate()), write, saved_as);
}

SaveOutcome save_bank_file_as(
    QWidget *parent, const device::DeviceStore &store, int tag, SavePrompts &prompts, QString *saved_as)
{
    if (!gaps_accepted(parent, prompts,
            device::chip_gaps(store, device::mem_map_tags(store.configuration()), device::tag_chip(tag))))
        return SaveOutcome::cancelled;
    return save_as(
        parent, prompts, image::bank_file_proposal(store, tag, QDate::currentDate()),
        [&store, tag](
            const QString &file_name) { return image::save_bank_file(file_name, store, tag & 0xF); },
        saved_as);
}

std::unique_ptr<QFileDialog> make_save_dialog(QWidget *parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, image::save_as_title());
    speak_russian(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("bin"));
    dialog->setNameFilter(QStringLiteral("Двоичный файл (*.bin)"));
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

std::unique_ptr<QMessageBox> make_overwrite_question(QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QStringLiteral("Предупреждение"),
        QStringLiteral("Такой файл существует."), QMessageBox::Ok | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

std::unique_ptr<QMessageBox> make_failure_report(QWidget *parent, const image::FileStatus &status)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Ошибка"),
        file_failure_text(status), QMessageBox::NoButton, parent);
    QPushButton *again = box->addButton(QStringLiteral("Выбрать другой файл…"), QMessageBox::AcceptRole);
    box->setEscapeButton(box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole));
    box->setDefaultButton(again);
    return box;
}

std::unique_ptr<QMessageBox> make_gaps_question(QWidget *parent, const QString &gaps)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Предупреждение"),
        gaps + QStringLiteral("\nСохранить как есть?"), QMessageBox::NoButton, parent);
    box->addButton(QStringLiteral("Сохранить как есть"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

std::unique_ptr<QMessageBox> make_report_failure(QWidget *parent, const image::FileStatus &status)
{
    return std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Предупреждение"),
        QStringLiteral("Образ сохранён, но отчёт о чтении рядом с ним не записан.\n")
            + file_failure_text(status),
        QMessageBox::Ok, parent);
}

QString unsaved_question(bool chips, bool setpoints, bool read_stops)
{
    QString text = chips && setpoints
        ? QStringLiteral("Считанные микросхемы и блок уставок не сохранены в файл.")
        : chips ? QStringLiteral("Считанные микросхемы не сохранены в файл.")
                : QStringLiteral("Считанный блок уставок не сохранён в файл.");
    if (read_stops)
        text += QStringLiteral(" Идёт чтение: оно будет прервано.");
    return text + QStringLiteral(" Сохранить полный образ?");
}

std::unique_ptr<QMessageBox> make_stop_read_question(QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Предупреждение"),
        QStringLiteral("Идёт чтение: оно будет прервано. Выбрать другую конфигурацию?"),
        QMessageBox::NoButton, parent);
    box->addButton(QStringLiteral("Прервать чтение"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

std::unique_ptr<QMessageBox> make_unsaved_question(QWidget *parent, const QString &question)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Предупреждение"), question,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box->button(QMessageBox::Save)->setText(QStringLiteral("Сохранить"));
    box->button(QMessageBox::Discard)->setText(QStringLiteral("Не сохранять"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    box->setDefaultButton(QMessageBox::Save);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

// The dialog opens where the last save left it, on the name proposed.
QString DialogPrompts::choose_file(QWidget *parent, const image::SaveProposal &proposal)
{
    const auto dialog = make_save_dialog(parent);
    dialog->setWindowTitle(proposal.title);
    if (!last_file_.isEmpty())
        dialog->setDirectory(QFileInfo(last_file_).absolutePath());
    dialog->selectFile(proposal.file_name);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    last_file_ = dialog->selectedFiles().constFirst();
    return last_file_;
}

bool DialogPrompts::confirm_overwrite(QWidget *parent)
{
    return make_overwrite_question(parent)->exec() == QMessageBox::Ok;
}

bool DialogPrompts::report_failure(QWidget *parent, const image::FileStatus &status)
{
    const auto box = make_failure_report(parent, status);
    box->exec();
    return box->clickedButton() == box->defaultButton();
}

bool DialogPrompts::confirm_gaps(QWidget *parent, const QString &gaps)
{
    const auto box = make_gaps_question(parent, gaps);
    box->exec();
    return box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

void DialogPrompts::report_not_written(QWidget *parent, const image::FileStatus &status)
{
    make_report_failure(parent, status)->exec();
}

bool DialogPrompts::confirm_stop_read(QWidget *parent)
{
    const auto box = make_stop_read_question(parent);
    box->exec();
    return box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

UnsavedAnswer DialogPrompts::ask_unsaved(QWidget *parent, const QString &question)
{
    switch (make_unsaved_question(parent, question)->exec()) {
    case QMessageBox::Save:
        return UnsavedAnswer::save;
    case QMessageBox::Discard:
        return UnsavedAnswer::discard;
    default:
        return UnsavedAnswer::cancel;
    }
}

} // namespace app
