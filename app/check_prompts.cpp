#include "app/check_prompts.h"

#include "app/russian_file_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace app {

namespace {

QString caption()
{
    return QStringLiteral("Сверить с образом");
}

} // namespace

QString DialogCheckPrompts::choose_image(QWidget *parent)
{
    QFileDialog dialog(parent, caption(), QString(), QStringLiteral("Полный образ (*.bin);;Все файлы (*)"));
    speak_russian(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

bool DialogCheckPrompts::switch_configuration(QWidget *parent, const QString &question, int item)
{
    QMessageBox box(QMessageBox::Question, caption(), question, QMessageBox::NoButton, parent);
    QPushButton *switch_button
        = box.addButton(QStringLiteral("Перейти на \"%1\"").arg(item), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(switch_button);
    box.exec();
    return box.clickedButton() == switch_button;
}

void DialogCheckPrompts::refuse_file(QWidget *parent, const QString &reason)
{
    QMessageBox::warning(parent, caption(), reason);
}

} // namespace app
