#include "app/check_result_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

CheckResultDialog::CheckResultDialog(const QString &text, bool differences, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("check_result_dialog"));
    setWindowTitle(QStringLiteral("Сверка с образом"));
    text_view_ = new QPlainTextEdit(text, this);
    text_view_->setObjectName(QStringLiteral("check_result_text"));
    text_view_->setReadOnly(true);
    text_view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *buttons = new QDialogButtonBox(this);
    copy_button_ = buttons->addButton(QStringLiteral("Копировать"), QDialogButtonBox::ActionRole);
    copy_button_->setObjectName(QStringLiteral("copy_button"));
    connect(copy_button_, &QPushButton::clicked, this,
        [this] { QApplication::clipboard()->setText(text_view_->toPlainText()); });
    differences_button_
        = buttons->addButton(QStringLiteral("Показать отличия"), QDialogButtonBox::ActionRole);
    differences_button_->setObjectName(QStringLiteral("differences_button"));
    differences_button_->setEnabled(differences);
    connect(differences_button_, &QPushButton::clicked, this, &CheckResultDialog::differences_requested);
    QPushButton *close_button = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close_button->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_view_, 1);
    layout->addWidget(buttons);
    resize(720, 480);
}

} // namespace app
