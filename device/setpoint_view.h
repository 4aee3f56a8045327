// The content of the tab page "Блок уставок": the two read buttons and the 16 words of
// the setpoint block at 173000-173036 in octal.
//
// TabSheet2Show() rewrites every field from the store; it runs whenever the page is shown,
// and the transfer engine calls it when a setpoint capture is complete. The window
// connects SpeedButton2Click (173000-173016) and SpeedButton1Click (173020-173036).
#pragma once

#include "device/device_store.h"

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QToolButton;

namespace device {

class SetpointView : public QWidget {
    Q_OBJECT
public:
    explicit SetpointView(QWidget *parent = nullptr);

    // The field that shows word k (0-15) of setpoint_block; its tag property is k.
    QLineEdit *field(int k) const { return fields_[k]; }
    QLabel *address_label(int k) const { return labels_[k]; }

    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton1 = nullptr;

public slots:
    void TabSheet2Show();

signals:
    void SpeedButton2Click();
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QToolButton *add_button(const char *name, const QString &caption, int y);
    void add_row(int k);

    std::array<QLabel *, setpoint_words> labels_{};
    std::array<QLineEdit *, setpoint_words> fields_{};
};

} // namespace device
