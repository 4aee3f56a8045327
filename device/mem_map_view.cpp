/*
 * Builds the page's widgets once, at fixed pixel places, and from then on only restyles them. A
 * drawing takes the chooser's index and the store, has mem_map_looks work out all slots, and
 * applies each look to its cell, which also gives the cell its tag. A click copies that tag into
 * the menu's items, and the chosen item sends it out with its signal. The constructor draws
 * nothing, so the cells carry no configuration until show_configuration or refresh is called.
 */
#include "device/mem_map_view.h"

#include "device/mem_cell.h"
#include "device/mem_config.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace device {

namespace {

// Pixel places inside the map panel.
constexpr std::array<int, 7> bank_row_y{28, 75, 122, 170, 217, 265, 313};
constexpr std::array<int, bank_count> bank_number_y{46, 94, 142, 183, 234, 282, 321};
// In panel coordinates. The panel starts 36 pixels left of the view, so page 0 appears at 65 - 36
// = 29, in line with the label and button above. Page 7 starts at 65 + 7 * 56 = 457, and its
// 50-pixel cell ends at 507, inside the panel's 512.
constexpr int cell_x0 = 65;
constexpr int cell_dx = 56;

// "Стр." and the page numbers, spaced so that each number stands under its column.
QString page_caption()
{
    // Spaces put before each page number, indexed by page. The padding is in characters, not
    // pixels, so the fit under the columns depends on the label's font.
    constexpr std::array<int, 8> gaps{5, 17, 16, 17, 18, 17, 15, 17};
    QString text = QStringLiteral("Стр.");
    for (int page = 0; page < 8; ++page)
        text += QString(gaps[page], u' ') + QString::number(page);
    return text;
}

QLabel *place_label(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    // No layout manages these labels, so each takes its size from its text here.
    label->adjustSize();
    return label;
}

QColor font_colour(CellColour colour)
{
    switch (colour) {
    case CellColour::window_text:
        // Looked up at each drawing, so a RAM cell takes the application palette in force at that
        // moment.
        return QApplication::palette().color(QPalette::WindowText);
    case CellColour::green:
        return QColor(0, 128, 0);
    case CellColour::blue:
        return QColor(0, 0, 255);
    case CellColour::red:
        return QColor(255, 0, 0);
    case CellColour::orange:
        return QColor(224, 112, 0);
    case CellColour::violet:
        return QColor(128, 0, 160);
    }
    return {};
}

// Text and tooltip are replaced at every drawing; border, colour, underline and tag change only
// where the look holds a value. A slot that continues a block therefore keeps its old colour but
// has its tag set to 0, so a ROM tag from an earlier configuration cannot linger there.
void apply_look(MemCell &cell, const CellLook &look)
{
    if (look.border)
        cell.setFrameStyle(
            *look.border == CellBorder::tile ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    cell.set_cell_text(look.text);
    if (look.colour) {
        // Changes one role in a copy of the cell's palette, so its other colours stay.
        QPalette palette = cell.palette();
        palette.setColor(QPalette::WindowText, font_colour(*look.colour));
        cell.setPalette(palette);
    }
    if (look.underline) {
        QFont font = cell.font();
        font.setUnderline(*look.underline);
        cell.setFont(font);
    }
    if (look.tag)
        cell.set_tag(*look.tag);
    cell.setToolTip(look.tooltip);
}

} // namespace

MemMapView::MemMapView(const DeviceStore &store, QWidget *parent)
    : QWidget(parent)
    , store_(store)
{
    build_configuration_row();
    build_map_panel();
    build_cell_menu();
    // Needs the panel, so it follows build_map_panel. QRect's right() and bottom() are the last
    // pixel inside, hence the + 1: the minimum is -36 + 512 = 476 wide and 59 + 377 = 436 high.
    setMinimumSize(map_panel_->geometry().right() + 1, map_panel_->geometry().bottom() + 1);
}

void MemMapView::build_configuration_row()
{
    configuration_label_ = new QLabel(QStringLiteral("Номер  конфигурации памяти"), this);
    configuration_label_->setObjectName(QStringLiteral("configuration_label"));
    configuration_label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    configuration_label_->setGeometry(29, 7, 169, 21);

    configuration_chooser_ = new QComboBox(this);
    configuration_chooser_->setObjectName(QStringLiteral("configuration_chooser"));
    for (int i = 0; i < config_count; ++i)
        configuration_chooser_->addItem(QString::number(i + 1));
    configuration_chooser_->setGeometry(204, 7, 51, 21);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so
    // show_configuration does not send configuration_selected back to the window.
    connect(configuration_chooser_, &QComboBox::activated, this, &MemMapView::configuration_selected);

    read_all_button_ = new QToolButton(this);
    read_all_button_->setObjectName(QStringLiteral("read_all_button"));
    read_all_button_->setText(QStringLiteral("Считать матобеспечение"));
    read_all_button_->setAutoRaise(true);
    read_all_button_->setGeometry(29, 34, 228, 26);
    connect(read_all_button_, &QToolButton::clicked, this, &MemMapView::read_all_requested);

    check_image_button_ = new QToolButton(this);
    check_image_button_->setObjectName(QStringLiteral("check_image_button"));
    check_image_button_->setText(QStringLiteral("Сверить с образом…"));
    check_image_button_->setAutoRaise(true);
    check_image_button_->setGeometry(262, 34, 180, 26);
    connect(check_image_button_, &QToolButton::clicked, this, &MemMapView::check_image_requested);
}

void MemMapView::build_map_panel()
{
    map_panel_ = new QFrame(this);
    map_panel_->setObjectName(QStringLiteral("map_panel"));
    map_panel_->setFrameStyle(QFrame::NoFrame);
    map_panel_->setGeometry(-36, 59, 512, 377);

    place_label(map_panel_, QStringLiteral("Банки"), 38, 9);
    for (int bank = 0; bank < bank_count; ++bank)
        place_label(map_panel_, QString::number(bank), 41, bank_number_y[bank]);
    place_label(map_panel_, page_caption(), 57, 361);

    for (int slot = 0; slot < map_slots; ++slot) {
        if (!slot_has_cell(slot))
            continue;
        auto *cell = new MemCell(map_panel_);
        cell->setObjectName(QStringLiteral("cell_bank%1_page%2").arg(slot / 8).arg(slot % 8));
        cell->move(cell_x0 + cell_dx * (slot % 8), bank_row_y[slot / 8]);
        // Captures the cell and not its tag, because the tag changes with the configuration drawn.
        connect(cell, &MemCell::clicked, this, [this, cell] { open_cell_menu(*cell); });
        cells_[slot] = cell;
    }
}

QAction *MemMapView::add_item(const QString &name, const QString &caption, void (MemMapView::*signal)(int))
{
    QAction *item = cell_menu_->addAction(caption);
    item->setObjectName(name);
    item->setData(0);
    // The tag is read when the item is triggered, so one connection made here serves every cell:
    // it sends whatever open_cell_menu stored last.
    connect(
        item, &QAction::triggered, this, [this, item, signal] { emit(this->*signal)(item->data().toInt()); });
    return item;
}

void MemMapView::build_cell_menu()
{
    cell_menu_ = new QMenu(this);
    cell_menu_->setObjectName(QStringLiteral("cell_menu"));
    read_bank_action_ = add_item(QStringLiteral("read_bank_action"),
        QStringLiteral("Считать содержимое банка"), &MemMapView::read_bank_requested);
    board_checksum_action_ = add_item(QStringLiteral("board_checksum_action"),
        QStringLiteral("Расчитать контрольную сумму банка в ЧПУ"), &MemMapView::board_checksum_requested);
    save_bank_action_ = add_item(QStringLiteral("save_bank_action"),
        QStringLiteral("Сохранить содержимое банка в файл"), &MemMapView::save_bank_requested);
    save_bank_action_->setVisible(false);
    // What was read is shown without the board: no port needed.
    show_contents_action_ = add_item(QStringLiteral("show_contents_action"),
        QStringLiteral("Показать содержимое…"), &MemMapView::show_contents_requested);
    // The reason a read is disabled shows as the item's tooltip.
    cell_menu_->setToolTipsVisible(true);
}

void MemMapView::show_configuration(int index)
{
    // Must come before refresh, which takes the configuration from the chooser and not from an
    // argument.
    configuration_chooser_->setCurrentIndex(index);
    refresh();
}

void MemMapView::refresh()
{
    const MemMapLooks looks = mem_map_looks(configuration_chooser_->currentIndex(), store_);
    for (int slot = 0; slot < map_slots; ++slot) {
        // The array has an entry for all 56 slots, but those without a cell hold null.
        if (cells_[slot])
            apply_look(*cells_[slot], looks[slot]);
    }
    // Sent after the last cell is done, so a receiver finds texts and tags of the same drawing.
    emit refreshed();
}

int MemMapView::selected_configuration() const
{
    // This is the chooser's own index, not store_.configuration(). It moves as soon as the
    // operator picks an entry, before show_configuration has redrawn the cells.
    return configuration_chooser_->currentIndex();
}

void MemMapView::set_bank_file_item_visible(bool visible)
{
    save_bank_action_->setVisible(visible);
}

void MemMapView::set_reads_enabled(bool enabled, const QString &reason)
{
    // The reason is dropped when reads are enabled. A QAction with an empty tooltip falls back to
    // its own text, so an enabled menu item shows its caption there.
    const QString tip = enabled ? QString() : reason;
    for (QToolButton *button : {read_all_button_, check_image_button_}) {
        button->setEnabled(enabled);
        button->setToolTip(tip);
    }
    // The save and show items are left out: they keep their state whether or not reads are
    // possible.
    for (QAction *item : {read_bank_action_, board_checksum_action_}) {
        item->setEnabled(enabled);
        item->setToolTip(tip);
    }
}

// The menu's items carry the cell's tag; only a ROM cell, the one kind with a tag, opens it.
void MemMapView::open_cell_menu(const MemCell &cell)
{
    const std::int32_t tag = cell.tag();
    for (QAction *item :
        {read_bank_action_, board_checksum_action_, save_bank_action_, show_contents_action_})
        item->setData(tag);
    // popup returns at once, before anything is chosen, so the tag has to be in the items by now.
    if (tag != 0)
        cell_menu_->popup(QCursor::pos());
}

} // namespace device
