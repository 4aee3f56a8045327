// The one question before a setpoint block is written: a row for each word with
// its address, what the board holds now and what would be written, the rows that
// change in bold on a tinted ground, and under the caption what is known of where
// the words came from (image/restore_caution.h); "Записать" or "Отмена". It is opened, not
// run, so the board's bytes go on reaching the screen while it waits, and it
// goes away when answered.
#pragma once

#include "odt/setpoint_restore.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace app {

class RestoreDialog : public QDialog {
    Q_OBJECT
public:
    // `source_note`: what is known of the words' source; empty for words typed into the fields.
    RestoreDialog(const odt::RestoreRows &rows, const QString &source_note, QWidget *parent);

    QTableWidget *table() const { return table_; }
    QLabel *source_note() const { return source_note_; }
    QPushButton *write_button() const { return write_button_; }
    QPushButton *cancel_button() const { return cancel_button_; }

signals:
    // Exactly once: true for "Записать", false for "Отмена" or a closed dialog.
    void answered(bool write);

private:
    void fill_row(int k, const odt::RestoreRow &row);

    QTableWidget *table_ = nullptr;
    QLabel *source_note_ = nullptr;
    QPushButton *write_button_ = nullptr;
    QPushButton *cancel_button_ = nullptr;
};

} // namespace app
