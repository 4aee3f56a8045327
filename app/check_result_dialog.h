// What a check against a saved image found, shown as the report says it (odt/check_report.h):
// text that can be selected, and "Копировать" puts all of it on the clipboard; "Показать отличия"
// opens the chips that differ in the chip viewer, their differing bytes highlighted. It is opened,
// not run: the terminal goes on working behind it.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace app {

class CheckResultDialog : public QDialog {
    Q_OBJECT
public:
    // `differences`: some chip was read in full and differs, and can be shown.
    CheckResultDialog(const QString &text, bool differences, QWidget *parent = nullptr);

    QPlainTextEdit *text_view() const { return text_view_; }
    QPushButton *copy_button() const { return copy_button_; }
    QPushButton *differences_button() const { return differences_button_; }

signals:
    void differences_requested();

private:
    QPlainTextEdit *text_view_ = nullptr;
    QPushButton *copy_button_ = nullptr;
    QPushButton *differences_button_ = nullptr;
};

} // namespace app
