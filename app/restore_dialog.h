// The one question before a setpoint block is written: a row for each word with
// its address, what the board holds now and what would be written, the rows that
// change in bold on a tinted ground; "Записать" or "Отмена". It is opened, not
// run, so the board's bytes go on reaching the screen while it waits, and it
// goes away when answered.
#pragma once

#include "odt/setpoint_restore.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace app {

class RestoreDialog : public QDialog {
    Q_OBJECT
public:
    RestoreDialog(const odt::RestoreRows &rows, QWidget *parent);

    QTableWidget *table() const { return table_; }
    QPushButton *write_button() const { return write_button_; }
    QPushButton *cancel_button() const { return cancel_button_; }

signals:
    // Exactly once: true for "Записать", false for "Отмена" or a closed dialog.
    void answered(bool write);

private:
    void fill_row(int k, const odt::RestoreRow &row);

    QTableWidget *table_ = nullptr;
    QPushButton *write_button_ = nullptr;
    QPushButton *cancel_button_ = nullptr;
};

} // namespace app
