#include "app/chip_viewer.h"

#include "app/chip_listing_model.h"
#include "device/chip_place.h"
#include "device/mem_map.h"
#include "device/mem_map_view.h"
#include "device/octal_word.h"
#include "image/read_report.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

using image::Direction;
using image::ListingMode;

// The find kinds after image::FindKind's in the chooser: the runs of differing bytes.
constexpr int difference_kind = 3;

QPushButton *plain_button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Enter in a field is that field's, never a click of a button.
    button->setAutoDefault(false);
    return button;
}

// What the read said of the chip, in the words of the read report.
QString read_state_text(const device::DeviceStore &store, int chip)
{
    const QString sum = device::oct_str(store.rom_checksum[chip]);
    if (store.rom_loaded[chip] == 0)
        return image::chip_state_text(image::ReadState::not_read);
    switch (store.rom_check[chip]) {
    case device::Check::unchecked:
        return image::chip_state_text(image::ReadState::read) + QStringLiteral(", сумма ") + sum;
    case device::Check::verified:
        return image::chip_state_text(image::ReadState::verified) + QStringLiteral(", сумма ") + sum;
    case device::Check::failed:
        return image::chip_state_text(image::ReadState::failed)
            + QStringLiteral(": %1; сумма прочитанного %2").arg(store.rom_failure[chip], sum);
    }
    return {};
}

} // namespace

ChipViewer::ChipViewer(const device::DeviceStore &store, std::int32_t tag, QWidget *parent)
    : QDialog(parent)
    , store_(store)
    , tag_(tag)
{
    setObjectName(QStringLiteral("chip_viewer"));
    setWindowTitle(QStringLiteral("Содержимое микросхемы %1").arg(device::tag_chip(tag)));
    place_label_ = new QLabel(this);
    difference_label_ = new QLabel(this);
    difference_label_->hide();
    message_label_ = new QLabel(this);
    build_table();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(place_label_);
    layout->addWidget(difference_label_);
    layout->addWidget(build_controls());
    layout->addWidget(build_find_row());
    layout->addWidget(pages_, 1);
    layout->addWidget(message_label_);
    resize(720, 560);
    refresh();
}

// The dialog hides its children as it goes, after the members are gone, and the table asks its
// model for its rows then: it has none by that time.
ChipViewer::~ChipViewer()
{
    table_->setModel(nullptr);
}

QWidget *ChipViewer::build_controls()
{
    auto *row = new QWidget(this);
    words_button_ = new QRadioButton(QStringLiteral("Слова"), row);
    words_button_->setChecked(true);
    disassembly_button_ = new QRadioButton(QStringLiteral("Дизассемблер"), row);
    connect(words_button_, &QRadioButton::toggled, this,
        [this](bool words) { set_mode(words ? ListingMode::words : ListingMode::disassembly); });
    address_field_ = new QLineEdit(row);
    address_field_->setPlaceholderText(QStringLiteral("восьмеричный"));
    address_field_->setMaximumWidth(110);
    connect(address_field_, &QLineEdit::returnPressed, this, &ChipViewer::go_to);
    go_button_ = plain_button(QStringLiteral("Перейти"), row);
    connect(go_button_, &QPushButton::clicked, this, &ChipViewer::go_to);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(words_button_);
    layout->addWidget(disassembly_button_);
    layout->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("Адрес:"), row));
    layout->addWidget(address_field_);
    layout->addWidget(go_button_);
    return row;
}

QWidget *ChipViewer::build_find_row()
{
    auto *row = new QWidget(this);
    find_kind_ = new QComboBox(row);
    find_kind_->addItem(QStringLiteral("Слово"), static_cast<int>(image::FindKind::word));
    find_kind_->addItem(QStringLiteral("Текст"), static_cast<int>(image::FindKind::text));
    find_kind_->addItem(QStringLiteral("Команда"), static_cast<int>(image::FindKind::instruction));
    connect(find_kind_, &QComboBox::currentIndexChanged, this, &ChipViewer::find_kind_chosen);
    find_field_ = new QLineEdit(row);
    connect(find_field_, &QLineEdit::returnPressed, this, [this] { find(Direction::forward); });
    find_previous_button_ = plain_button(QStringLiteral("Назад"), row);
    connect(find_previous_button_, &QPushButton::clicked, this, [this] { find(Direction::backward); });
    find_next_button_ = plain_button(QStringLiteral("Далее"), row);
    connect(find_next_button_, &QPushButton::clicked, this, [this] { find(Direction::forward); });
    find_kind_chosen();

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Найти:"), row));
    layout->addWidget(find_kind_);
    layout->addWidget(find_field_, 1);
    layout->addWidget(find_previous_button_);
    layout->addWidget(find_next_button_);
    return row;
}

void ChipViewer::build_table()
{
    pages_ = new QStackedWidget(this);
    model_ = new ChipListingModel(this);
    table_ = new QTableView(pages_);
    table_->setModel(model_);
    table_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Rows of one height, and no measuring of 4096 of them.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setHighlightSections(false);
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this, &ChipViewer::moved_to);
    not_read_label_ = new QLabel(QStringLiteral("Микросхема не считана."), pages_);
    not_read_label_->setAlignment(Qt::AlignCenter);
    pages_->addWidget(table_);
    pages_->addWidget(not_read_label_);
}

void ChipViewer::refresh()
{
    if (device::slot_with_tag(device::mem_map_tags(store_.configuration()), tag_) < 0) {
        close();
        return;
    }
    show_place();
    const int chip = device::tag_chip(tag_);
    const std::span<const std::uint8_t> bytes = store_.chip(chip);
    const bool loaded = store_.rom_loaded[chip] != 0;
    if (loaded && listing_ && std::ranges::equal(bytes, listing_->bytes()))
        return;
    model_->show(nullptr, nullptr, mode_);
    listing_ = loaded
        ? std::make_unique<image::ChipListing>(bytes, device::bank_window(device::tag_bank(tag_)))
        : nullptr;
    differing_ = {};
    compared_ = false;
    if (!listing_)
        position_.reset();
    show_difference_count();
    show_listing();
}

void ChipViewer::show_difference(const image::ChipDifference &difference)
{
    if (!listing_)
        return;
    differing_ = image::DifferingBytes(difference, listing_->size());
    compared_ = true;
    show_difference_count();
    show_listing();
}

void ChipViewer::set_mode(ListingMode mode)
{
    mode_ = mode;
    show_listing();
}

void ChipViewer::show_listing()
{
    model_->show(listing_.get(), &differing_, mode_);
    const bool words = mode_ == ListingMode::words;
    table_->setSelectionBehavior(words ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    const QFontMetrics metrics(table_->font());
    const int word_width = metrics.horizontalAdvance(QStringLiteral("000000")) + 14;
    for (int column = 0; column < model_->columnCount(); ++column)
        table_->setColumnWidth(column, word_width);
    if (!words)
        table_->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("000000 000000 000000")) + 14);
    pages_->setCurrentWidget(listing_ ? static_cast<QWidget *>(table_) : not_read_label_);
    for (QWidget *control : std::initializer_list<QWidget *>{words_button_, disassembly_button_,
             address_field_, go_button_, find_kind_, find_previous_button_, find_next_button_})
        control->setEnabled(listing_ != nullptr);
    find_kind_chosen();
    if (listing_ && position_)
        stand_at(*position_);
}

void ChipViewer::show_place()
{
    const int chip = device::tag_chip(tag_);
    const std::uint16_t first = device::bank_window(device::tag_bank(tag_));
    place_label_->setText(
        QStringLiteral("Банк %1, страница %2 · %3–%4 · %5")
            .arg(device::tag_bank(tag_))
            .arg(device::tag_page(tag_))
            .arg(device::octal_word_text(first),
                device::octal_word_text(static_cast<std::uint16_t>(first + device::chip_size - 1)),
                read_state_text(store_, chip)));
}

void ChipViewer::show_difference_count()
{
    const int at = find_kind_->findData(difference_kind);
    const bool differs = compared_ && !differing_.empty();
    if (differs && at < 0)
        find_kind_->addItem(QStringLiteral("Отличие"), difference_kind);
    if (!differs && at >= 0)
        find_kind_->removeItem(at);
    difference_label_->setVisible(compared_);
    if (!differs) {
        difference_label_->setText(QStringLiteral("Совпадает с образом"));
        return;
    }
    difference_label_->setText(QStringLiteral("Отличается от образа — байт: %1, участков: %2. "
                                              "Слово образа — в подсказке.")
                                   .arg(differing_.byte_count())
                                   .arg(differing_.runs().size()));
}

void ChipViewer::go_to()
{
    if (!listing_)
        return;
    const image::Located located = listing_->locate(address_field_->text());
    if (!located.offset) {
        say(located.reason, true);
        return;
    }
    stand_at({*located.offset, 1});
    say(QString(), false);
}

// From where the view stands, else from the chip's start (backward: its end).
void ChipViewer::find(Direction direction)
{
    if (!listing_)
        return;
    const bool forward = direction == Direction::forward;
    const int from = position_ ? position_->offset : (forward ? -1 : listing_->size());
    const int kind = find_kind_->currentData().toInt();
    const image::Found found = kind == difference_kind
        ? differing_.find(from, direction)
        : listing_->find(static_cast<image::FindKind>(kind), find_field_->text(), from, direction);
    if (!found.match) {
        say(found.reason, true);
        return;
    }
    stand_at(*found.match);
    if (!found.wrapped)
        say(QString(), false);
    else
        say(forward ? QStringLiteral("Поиск продолжен с начала микросхемы.")
                    : QStringLiteral("Поиск продолжен с конца микросхемы."),
            false);
}

void ChipViewer::find_kind_chosen()
{
    static const QString hints[] = {QStringLiteral("восьмеричное слово"), QStringLiteral("текст"),
        QStringLiteral("команда: MOV #1000 или 177564"), QString()};
    const int kind = std::clamp(find_kind_->currentData().toInt(), 0, difference_kind);
    find_field_->setPlaceholderText(hints[kind]);
    find_field_->setEnabled(listing_ && kind != difference_kind);
}

// Selects the words (of the disassembly: the lines) that hold `range` and brings them into view.
void ChipViewer::stand_at(image::ByteRange range)
{
    const QModelIndex first = model_->index_of(range.offset);
    QItemSelection cells;
    if (mode_ == ListingMode::disassembly) {
        const int last_row = model_->index_of(range.end() - 1).row();
        cells.select(first, model_->index(last_row, model_->columnCount() - 1));
    } else {
        for (int offset = range.offset & ~1; offset < range.end(); offset += 2)
            cells.select(model_->index_of(offset), model_->index_of(offset));
    }
    table_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    table_->selectionModel()->select(cells, QItemSelectionModel::ClearAndSelect);
    table_->scrollTo(first, QAbstractItemView::PositionAtCenter);
    position_ = range;
}

// The cell clicked, or reached with the keys, is where a find goes on from. A new listing leaves
// no cell current: the place stays.
void ChipViewer::moved_to(const QModelIndex &index)
{
    if (index.isValid())
        position_ = model_->range(index);
}

void ChipViewer::say(const QString &text, bool wrong)
{
    message_label_->setText(text);
    message_label_->setStyleSheet(wrong ? QStringLiteral("color: #c00000") : QString());
}

ChipViewer *show_chip_viewer(
    QWidget &parent, const device::DeviceStore &store, const device::MemMapView &map, std::int32_t tag)
{
    if (device::slot_with_tag(device::mem_map_tags(store.configuration()), tag) < 0)
        return nullptr;
    for (ChipViewer *open : parent.findChildren<ChipViewer *>(Qt::FindDirectChildrenOnly)) {
        if (open->tag() == tag && open->isVisible()) {
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto *viewer = new ChipViewer(store, tag, &parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(&map, &device::MemMapView::refreshed, viewer, &ChipViewer::refresh);
    viewer->show();
    return viewer;
}

} // namespace app
