#include "device/setpoint_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace device {

namespace {

constexpr std::uint16_t setpoint_base = 0173000;

QLabel *soft_box(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *box = new QLabel(text, parent);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setAlignment(Qt::AlignCenter);
    box->setGeometry(geometry);
    return box;
}

} // namespace

SetpointView::SetpointView(const DeviceStore &store, QWidget *parent)
    : QWidget(parent)
    , store_(store)
{
    read_low_button_ = add_button(QStringLiteral("read_low_half_button"),
        QStringLiteral("Считать содержимое блока уставок 173000-173016"), 7, SetpointHalf::low);
    read_high_button_ = add_button(QStringLiteral("read_high_half_button"),
        QStringLiteral("Считать содержимое блока уставок 173020-173036"), 36, SetpointHalf::high);

    soft_box(this, QStringLiteral("Адрес"), {29, 83, 60, 19});
    soft_box(this, QStringLiteral("Значение(oct)"), {89, 83, 80, 19});
    for (int k = 0; k < setpoint_words; ++k)
        add_row(k);
    setMinimumSize(29 + 308, 102 + 19 * setpoint_words);
}

void SetpointView::set_reads_enabled(bool enabled, const QString &reason)
{
    for (QToolButton *button : {read_low_button_, read_high_button_}) {
        button->setEnabled(enabled);
        button->setToolTip(enabled ? QString() : reason);
    }
}

QToolButton *SetpointView::add_button(const QString &name, const QString &caption, int y, SetpointHalf half)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setGeometry(29, y, 308, 26);
    connect(button, &QToolButton::clicked, this, [this, half] { emit setpoint_read_requested(half); });
    return button;
}

// Word k's label and field are named for its address: address_173000 and setpoint_173000.
void SetpointView::add_row(int k)
{
    const int y = 102 + 19 * k;
    const QString address = oct_str(static_cast<std::uint16_t>(setpoint_base + 2 * k));
    labels_[k] = soft_box(this, address, {29, y, 60, 19});
    labels_[k]->setObjectName(QStringLiteral("address_") + address);

    auto *edit = new QLineEdit(QStringLiteral("0"), this);
    edit->setObjectName(QStringLiteral("setpoint_") + address);
    edit->setProperty("tag", k);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setGeometry(89, y, 79, 19);
    fields_[k] = edit;
}

void SetpointView::refresh()
{
    for (int k = 0; k < setpoint_words; ++k)
        fields_[k]->setText(oct_str(store_.setpoint_word(k)));
}

void SetpointView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

} // namespace device
