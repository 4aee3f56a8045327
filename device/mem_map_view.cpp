#include "device/mem_map_view.h"

#include "device/device_store.h"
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

// Pixel places inside MemPanel.
constexpr std::array<int, 7> bank_row_y{28, 75, 122, 170, 217, 265, 313};
constexpr std::array<int, 7> bank_number_y{46, 94, 142, 183, 234, 282, 321};
constexpr int cell_x0 = 65;
constexpr int cell_dx = 56;

// "Стр." and the page numbers, spaced so that each number stands under its column.
QString page_caption()
{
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
    label->adjustSize();
    return label;
}

QColor font_colour(CellColour colour)
{
    switch (colour) {
    case CellColour::window_text:
        return QApplication::palette().color(QPalette::WindowText);
    case CellColour::green:
        return QColor(0, 128, 0);
    case CellColour::blue:
        return QColor(0, 0, 255);
    }
    return {};
}

void apply_look(MemCell &cell, const CellLook &look)
{
    if (look.border)
        cell.setFrameStyle(
            *look.border == CellBorder::tile ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    cell.set_cell_text(look.text);
    if (look.colour) {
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
}

} // namespace

MemMapView::MemMapView(QWidget *parent)
    : QWidget(parent)
{
    build_configuration_row();
    build_mem_panel();
    build_popup_menu();
    setMinimumSize(MemPanel->geometry().right() + 1, MemPanel->geometry().bottom() + 1);
}

void MemMapView::build_configuration_row()
{
    Label1 = new QLabel(QStringLiteral("Номер  конфигурации памяти"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label1->setGeometry(29, 7, 169, 21);

    ComboBox5 = new QComboBox(this);
    ComboBox5->setObjectName(QStringLiteral("ComboBox5"));
    for (int i = 0; i < config_count; ++i)
        ComboBox5->addItem(QString::number(i + 1));
    ComboBox5->setGeometry(204, 7, 51, 21);
    connect(ComboBox5, &QComboBox::activated, this, &MemMapView::ComboBox5Change);

    SpeedButton4 = new QToolButton(this);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setText(QStringLiteral("Считать матобеспечение"));
    SpeedButton4->setAutoRaise(true);
    SpeedButton4->setGeometry(29, 34, 228, 26);
    connect(SpeedButton4, &QToolButton::clicked, this, &MemMapView::SpeedButton4Click);
}

void MemMapView::build_mem_panel()
{
    MemPanel = new QFrame(this);
    MemPanel->setObjectName(QStringLiteral("MemPanel"));
    MemPanel->setFrameStyle(QFrame::NoFrame);
    MemPanel->setGeometry(-36, 59, 512, 377);

    place_label(MemPanel, QStringLiteral("Банки"), 38, 9);
    for (int bank = 0; bank < 7; ++bank)
        place_label(MemPanel, QString::number(bank), 41, bank_number_y[bank]);
    place_label(MemPanel, page_caption(), 57, 361);

    for (int slot = 0; slot < map_slots; ++slot) {
        if (!slot_has_cell(slot))
            continue;
        auto *cell = new MemCell(MemPanel);
        cell->setObjectName(QString::fromLatin1(mem_bank_cell_names[slot]));
        cell->move(cell_x0 + cell_dx * (slot % 8), bank_row_y[slot / 8]);
        connect(cell, &MemCell::clicked, this, [this, cell] { StaticText15Click(cell); });
        mem_bank_controls[slot] = cell;
    }
}

QAction *MemMapView::add_item(const QString &name, const QString &caption, void (MemMapView::*signal)(int))
{
    QAction *item = PopupMenu1->addAction(caption);
    item->setObjectName(name);
    item->setData(0);
    connect(
        item, &QAction::triggered, this, [this, item, signal] { emit(this->*signal)(item->data().toInt()); });
    return item;
}

void MemMapView::build_popup_menu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = add_item(QStringLiteral("N1"), QStringLiteral("Считать содержимое банка"), &MemMapView::N1Click);
    N2 = add_item(QStringLiteral("N2"), QStringLiteral("Расчитать контрольную сумму банка в ЧПУ"),
        &MemMapView::N2Click);
    N3 = add_item(
        QStringLiteral("N3"), QStringLiteral("Сохранить содержимое банка в файл"), &MemMapView::N3Click);
    N3->setVisible(false);
}

void MemMapView::show_mem_config(int index)
{
    const DeviceStore &store = device_store();
    const MemMapLooks looks = mem_map_looks(index, store.rom_loaded, store.rom_checksum);
    for (int slot = 0; slot < map_slots; ++slot) {
        if (mem_bank_controls[slot])
            apply_look(*mem_bank_controls[slot], looks[slot]);
    }
}

int MemMapView::selected_configuration() const
{
    return ComboBox5->currentIndex();
}

std::int32_t MemMapView::slot_tag(int slot) const
{
    return mem_bank_controls[slot] ? mem_bank_controls[slot]->tag() : 0;
}

MemMapTags MemMapView::cell_tags() const
{
    MemMapTags tags{};
    for (int slot = 0; slot < map_slots; ++slot)
        tags[slot] = slot_tag(slot);
    return tags;
}

void MemMapView::set_bank_file_item_visible(bool visible)
{
    N3->setVisible(visible);
}

void MemMapView::ComboBox5Change()
{
    const int index = ComboBox5->currentIndex();
    DeviceStore &store = device_store();
    store.image_header[0] = static_cast<std::uint16_t>(index);
    store.reset_rom_state();
    show_mem_config(index);
    emit configuration_selected(index);
}

void MemMapView::StaticText15Click(MemCell *sender)
{
    const std::int32_t tag = sender->tag();
    for (QAction *item : {N1, N2, N3})
        item->setData(tag);
    if (tag != 0)
        PopupMenu1->popup(QCursor::pos());
}

} // namespace device
