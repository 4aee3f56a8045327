#include "device/setpoint_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace device {

namespace {

struct SetpointRow {
    const char *label;
    const char *field;
};

// Word k's label and field; the field numbers do not follow the word order, and there is no Edit9.
constexpr std::array<SetpointRow, setpoint_words> rows{{
    {"StaticText61", "Edit1"},
    {"StaticText60", "Edit2"},
    {"StaticText59", "Edit3"},
    {"StaticText67", "Edit5"},
    {"StaticText66", "Edit6"},
    {"StaticText65", "Edit4"},
    {"StaticText73", "Edit7"},
    {"StaticText72", "Edit8"},
    {"StaticText75", "Edit10"},
    {"StaticText76", "Edit11"},
    {"StaticText77", "Edit12"},
    {"StaticText78", "Edit13"},
    {"StaticText79", "Edit14"},
    {"StaticText80", "Edit15"},
    {"StaticText81", "Edit16"},
    {"StaticText82", "Edit17"},
}};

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

SetpointView::SetpointView(QWidget *parent)
    : QWidget(parent)
{
    SpeedButton2
        = add_button("SpeedButton2", QStringLiteral("Считать содержимое блока уставок 173000-173016"), 7);
    SpeedButton1
        = add_button("SpeedButton1", QStringLiteral("Считать содержимое блока уставок 173020-173036"), 36);
    connect(SpeedButton2, &QToolButton::clicked, this, &SetpointView::SpeedButton2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &SetpointView::SpeedButton1Click);

    soft_box(this, QStringLiteral("Адрес"), {29, 83, 60, 19});
    soft_box(this, QStringLiteral("Значение(oct)"), {89, 83, 80, 19});
    for (int k = 0; k < setpoint_words; ++k)
        add_row(k);
    setMinimumSize(29 + 308, 102 + 19 * setpoint_words);
}

QToolButton *SetpointView::add_button(const char *name, const QString &caption, int y)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setAutoRaise(true);
    button->setGeometry(29, y, 308, 26);
    return button;
}

void SetpointView::add_row(int k)
{
    const int y = 102 + 19 * k;
    labels_[k] = soft_box(this, oct_str(static_cast<std::uint16_t>(setpoint_base + 2 * k)), {29, y, 60, 19});
    labels_[k]->setObjectName(QString::fromLatin1(rows[k].label));

    auto *edit = new QLineEdit(QStringLiteral("0"), this);
    edit->setObjectName(QString::fromLatin1(rows[k].field));
    edit->setProperty("tag", k);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setGeometry(89, y, 79, 19);
    fields_[k] = edit;
}

void SetpointView::TabSheet2Show()
{
    const DeviceStore &store = device_store();
    for (int k = 0; k < setpoint_words; ++k)
        fields_[k]->setText(oct_str(store.setpoint_word(k)));
}

void SetpointView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    TabSheet2Show();
}

} // namespace device
