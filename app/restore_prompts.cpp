#include "app/restore_prompts.h"

#include "app/russian_file_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace app {

namespace {

QString caption()
{
    return QStringLiteral("Записать в плату");
}

} // namespace

QString DialogRestorePrompts::choose_image(QWidget *parent)
{
    QFileDialog dialog(parent, caption(), QString(), QStringLiteral("Полный образ (*.bin);;Все файлы (*)"));
    speak_russian(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

bool DialogRestorePrompts::confirm_other_configuration(QWidget *parent, const QString &question)
{
    return QMessageBox::question(
               parent, caption(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void DialogRestorePrompts::refuse_file(QWidget *parent, const QString &reason)
{
    QMessageBox::warning(parent, caption(), reason);
}

bool DialogRestorePrompts::confirm_caution(
    QWidget *parent, const QString &warning, const QString &write_button)
{
    const auto box = make_caution_question(parent, warning, write_button);
    box->exec();
    return box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

// Writing takes a choice made on purpose: Return and Escape both answer "Отмена".
std::unique_ptr<QMessageBox> make_caution_question(
    QWidget *parent, const QString &warning, const QString &write_button)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Warning, caption(), warning, QMessageBox::NoButton, parent);
    box->addButton(write_button, QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

} // namespace app
