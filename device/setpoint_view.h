// The content of the tab page "Блок уставок": the two read buttons and the 16 words of
// the setpoint block at 173000-173036 in octal.
//
// It shows the device store and changes nothing. refresh() rewrites every field from the
// store; it runs whenever the page is shown, and the transfer engine has it run when a
// setpoint capture is complete. The window connects setpoint_read_requested(half), emitted
// by the button of that half.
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
    explicit SetpointView(const DeviceStore &store, QWidget *parent = nullptr);

    // The field that shows word k (0-15) of setpoint_block; its tag property is k.
    QLineEdit *field(int k) const { return fields_[k]; }
    QLabel *address_label(int k) const { return labels_[k]; }

    QToolButton *read_button(SetpointHalf half) const
    {
        return half == SetpointHalf::low ? read_low_button_ : read_high_button_;
    }

    // The reads work only over an open port; disabled, the buttons give `reason` as their tooltip.
    void set_reads_enabled(bool enabled, const QString &reason);

public slots:
    void refresh();

signals:
    void setpoint_read_requested(device::SetpointHalf half);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QToolButton *add_button(const QString &name, const QString &caption, int y, SetpointHalf half);
    void add_row(int k);

    const DeviceStore &store_;
    QToolButton *read_low_button_ = nullptr;
    QToolButton *read_high_button_ = nullptr;
    std::array<QLabel *, setpoint_words> labels_{};
    std::array<QLineEdit *, setpoint_words> fields_{};
};

} // namespace device
