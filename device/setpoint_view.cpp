#include "device/setpoint_view.h"

#include "device/octal_word.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace device {

namespace {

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
    const QString read_text = QStringLiteral("Считать содержимое блока уставок ");
    read_low_button_ = add_button(QStringLiteral("read_low_half_button"),
        read_text + setpoint_half_range(SetpointHalf::low), {29, 7, 308, 26});
    read_high_button_ = add_button(QStringLiteral("read_high_half_button"),
        read_text + setpoint_half_range(SetpointHalf::high), {29, 36, 308, 26});
    connect(read_low_button_, &QToolButton::clicked, this,
        [this] { emit setpoint_read_requested(SetpointHalf::low); });
    connect(read_high_button_, &QToolButton::clicked, this,
        [this] { emit setpoint_read_requested(SetpointHalf::high); });
    restore_file_button_ = add_button(
        QStringLiteral("restore_file_button"), QStringLiteral("Записать в плату…"), {180, 102, 200, 26});
    connect(restore_file_button_, &QToolButton::clicked, this, &SetpointView::restore_file_requested);
    write_fields_button_ = add_button(
        QStringLiteral("write_fields_button"), QStringLiteral("Записать поля в плату"), {180, 131, 200, 26});
    connect(write_fields_button_, &QToolButton::clicked, this, &SetpointView::write_fields_requested);
    field_reason_ = new QLabel(this);
    field_reason_->setObjectName(QStringLiteral("field_reason"));
    field_reason_->setWordWrap(true);
    field_reason_->setStyleSheet(QStringLiteral("color: #c00000"));
    field_reason_->setGeometry(180, 164, 290, 60);

    soft_box(this, QStringLiteral("Адрес"), {29, 83, 60, 19});
    soft_box(this, QStringLiteral("Значение(oct)"), {89, 83, 80, 19});
    for (int k = 0; k < setpoint_words; ++k)
        add_row(k);
    setMinimumSize(29 + 308, 102 + 19 * setpoint_words);
}

void SetpointView::set_reads_enabled(bool enabled, const QString &reason)
{
    port_open_ = enabled;
    port_reason_ = reason;
    for (QToolButton *button : {read_low_button_, read_high_button_, restore_file_button_}) {
        button->setEnabled(enabled);
        button->setToolTip(enabled ? QString() : reason);
    }
    check_fields();
}

std::optional<std::array<std::uint16_t, setpoint_words>> SetpointView::field_words() const
{
    std::array<std::uint16_t, setpoint_words> words{};
    QString reason;
    for (int k = 0; k < setpoint_words; ++k) {
        const std::optional<std::uint16_t> word = parse_octal_word(fields_[k]->text(), &reason);
        if (!word)
            return std::nullopt;
        words[k] = *word;
    }
    return words;
}

QToolButton *SetpointView::add_button(const QString &name, const QString &caption, const QRect &geometry)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->setGeometry(geometry);
    return button;
}

// Marks each field that holds no word, says why under the buttons, and lets the
// fields be written only when every one holds a word. The fields of a half that
// the board did not prove get a red frame and the reason in their tooltips, as
// a failed chip's cell is red: what they show is what came, not the board's words.
void SetpointView::check_fields()
{
    QString first_reason;
    for (int k = 0; k < setpoint_words; ++k) {
        QLineEdit *field = fields_[k];
        QString reason;
        const bool good = parse_octal_word(field->text(), &reason).has_value();
        const QString failed = half_failure(k < setpoint_words / 2 ? SetpointHalf::low : SetpointHalf::high);
        QString style = good ? QString() : QStringLiteral("background: #ffd0d0;");
        if (!failed.isEmpty())
            style += QStringLiteral("border: 1px solid #c00000;");
        field->setStyleSheet(style);
        field->setToolTip(good ? failed : reason);
        if (!good && first_reason.isEmpty())
            first_reason = field->objectName().mid(9) + QStringLiteral(": ") + reason;
    }
    field_reason_->setText(first_reason);
    write_fields_button_->setEnabled(port_open_ && first_reason.isEmpty());
    write_fields_button_->setToolTip(port_open_ ? first_reason : port_reason_);
}

QString SetpointView::half_failure(SetpointHalf half) const
{
    if (store_.setpoint_state(half) != ReadState::failed)
        return {};
    const QString fault = store_.setpoint_failure[static_cast<std::size_t>(half)];
    return QStringLiteral("Блок уставок ") + setpoint_half_range(half) + QStringLiteral(" не прошёл проверку")
        + (fault.isEmpty() ? QString() : QStringLiteral(": ") + fault);
}

// Word k's label and field are named for its address: address_173000 and setpoint_173000.
void SetpointView::add_row(int k)
{
    const int y = 102 + 19 * k;
    const QString address = oct_str(setpoint_address(k));
    labels_[k] = soft_box(this, address, {29, y, 60, 19});
    labels_[k]->setObjectName(QStringLiteral("address_") + address);

    auto *edit = new QLineEdit(QStringLiteral("0"), this);
    edit->setObjectName(QStringLiteral("setpoint_") + address);
    edit->setProperty("tag", k);
    edit->setMaxLength(6);
    edit->setFrame(false);
    connect(edit, &QLineEdit::textEdited, this, [this] {
        edited_ = true;
        check_fields();
    });
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setGeometry(89, y, 79, 19);
    fields_[k] = edit;
}

void SetpointView::refresh()
{
    for (int k = 0; k < setpoint_words; ++k)
        fields_[k]->setText(oct_str(store_.setpoint_word(k)));
    edited_ = false;
    check_fields();
}

void SetpointView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!edited_)
        refresh();
}

} // namespace device
