#include "app/restore_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace app {

namespace {

QString caption()
{
    return QStringLiteral("Записать в плату");
}

} // namespace

QString DialogRestorePrompts::choose_image(QWidget *parent)
{
    return QFileDialog::getOpenFileName(
        parent, caption(), QString(), QStringLiteral("Полный образ (*.bin);;Все файлы (*)"));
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

} // namespace app
