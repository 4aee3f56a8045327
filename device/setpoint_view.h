// The content of the tab page "Блок уставок": the two read buttons, the 16 words of
// the setpoint block at 173000-173036 in octal, and the two buttons that write a
// block to the board: "Записать в плату…" (from a full image file) and "Записать
// поля в плату" (what the fields hold).
//
// It shows the device store and changes nothing in it. refresh() rewrites every field
// from the store; it runs when the page is shown, unless the operator has edited a
// field since, and the transfer engine has it run when a setpoint capture is
// complete. A field that holds no board word (octal, 0 to 177777) is marked, the
// reason is shown under the buttons and in its tooltip, and the fields cannot be
// written until it is mended. The window connects the signals of the buttons.
#pragma once

#include "device/device_store.h"

#include <QString>

#include <QWidget>

#include <array>
#include <optional>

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

    QToolButton *restore_file_button() const { return restore_file_button_; }
    QToolButton *write_fields_button() const { return write_fields_button_; }
    // Why the fields cannot be written, or empty.
    QLabel *field_reason() const { return field_reason_; }
    // The words the fields hold, or nothing while one of them holds no word.
    std::optional<std::array<std::uint16_t, setpoint_words>> field_words() const;

    // Reads and writes work only over an open port; disabled, the buttons give `reason` as their tooltip.
    void set_reads_enabled(bool enabled, const QString &reason);

public slots:
    void refresh();

signals:
    void setpoint_read_requested(device::SetpointHalf half);
    void restore_file_requested();
    void write_fields_requested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QToolButton *add_button(const QString &name, const QString &caption, const QRect &geometry);
    void add_row(int k);
    void check_fields();
    // Why the board did not prove `half`, or empty.
    QString half_failure(SetpointHalf half) const;

    const DeviceStore &store_;
    QToolButton *read_low_button_ = nullptr;
    QToolButton *read_high_button_ = nullptr;
    QToolButton *restore_file_button_ = nullptr;
    QToolButton *write_fields_button_ = nullptr;
    QLabel *field_reason_ = nullptr;
    bool port_open_ = true;
    QString port_reason_;
    bool edited_ = false;
    std::array<QLabel *, setpoint_words> labels_{};
    std::array<QLineEdit *, setpoint_words> fields_{};
};

} // namespace device
