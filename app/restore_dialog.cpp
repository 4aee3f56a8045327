#include "app/restore_dialog.h"

#include "device/device_store.h"
#include "device/octal_word.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

RestoreDialog::RestoreDialog(const odt::RestoreRows &rows, const QString &source_note, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("restore_dialog"));
    setWindowTitle(QStringLiteral("Запись блока уставок"));
    setAttribute(Qt::WA_DeleteOnClose);
    int changed = 0;
    for (const odt::RestoreRow &row : rows)
        changed += row.changed() ? 1 : 0;
    auto *caption = new QLabel(QStringLiteral("Будет записано слов: %1 (выделены).").arg(changed), this);
    source_note_ = new QLabel(source_note, this);
    source_note_->setObjectName(QStringLiteral("source_note"));
    source_note_->setWordWrap(true);
    source_note_->setVisible(!source_note.isEmpty());

    table_ = new QTableWidget(device::setpoint_words, 3, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Адрес"), QStringLiteral("Сейчас на плате"), QStringLiteral("Будет записано")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    for (int k = 0; k < device::setpoint_words; ++k)
        fill_row(k, rows[k]);
    table_->resizeColumnsToContents();
    table_->setMinimumSize(360, 360);

    auto *buttons = new QDialogButtonBox(this);
    write_button_ = buttons->addButton(QStringLiteral("Записать"), QDialogButtonBox::AcceptRole);
    cancel_button_ = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel_button_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(
        this, &QDialog::finished, this, [this](int result) { emit answered(result == QDialog::Accepted); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(source_note_);
    layout->addWidget(table_);
    layout->addWidget(buttons);
}

void RestoreDialog::fill_row(int k, const odt::RestoreRow &row)
{
    const QString texts[] = {device::octal_word_text(row.address), device::octal_word_text(row.on_board),
        device::octal_word_text(row.wanted)};
    for (int column = 0; column < 3; ++column) {
        auto *item = new QTableWidgetItem(texts[column]);
        if (row.changed()) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setBackground(QColor(255, 230, 160));
        }
        table_->setItem(k, column, item);
    }
}

} // namespace app
