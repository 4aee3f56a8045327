// The content of the tab page "Математическое обеспечение": the configuration row,
// the memory map panel with its 41 cells, and the cell menu.
//
// The window embeds it, then at start-up resets the device store and calls
// show_mem_config(0). It connects:
//   N1Click / N2Click / N3Click(tag)  a menu item was chosen over the ROM cell with that tag
//   SpeedButton4Click()               "Считать матобеспечение"
//   configuration_selected(index)     the operator picked a configuration; the store is already
//                                     reset and the map redrawn. The window ends a running transfer
//                                     (its chip may no longer be on the map) and focuses the terminal.
#pragma once

#include "device/mem_map.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace device {

class MemCell;

class MemMapView : public QWidget {
    Q_OBJECT
public:
    explicit MemMapView(QWidget *parent = nullptr);

    // Redraws every cell from configuration `index` (0-21) and the store's flags and checksums.
    void show_mem_config(int index);

    // The index selected in ComboBox5 (0-21).
    int selected_configuration() const;

    // The tag of the cell at `slot`, 0 where no cell sits; and all of them, for the searches
    // first_tagged_slot and slot_with_tag.
    std::int32_t slot_tag(int slot) const;
    MemMapTags cell_tags() const;

    // "Сохранить содержимое банка в файл" is offered only when the program was started with "-f".
    void set_bank_file_item_visible(bool visible);

    // The elements, under their names, for the window and for tests.
    QLabel *Label1 = nullptr;
    QComboBox *ComboBox5 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QFrame *MemPanel = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QAction *N3 = nullptr;
    std::array<MemCell *, map_slots> mem_bank_controls{};

public slots:
    void ComboBox5Change();
    void StaticText15Click(MemCell *sender);

signals:
    void N1Click(int tag);
    void N2Click(int tag);
    void N3Click(int tag);
    void SpeedButton4Click();
    void configuration_selected(int index);

private:
    void build_configuration_row();
    void build_mem_panel();
    void build_popup_menu();
    QAction *add_item(const QString &name, const QString &caption, void (MemMapView::*signal)(int));
};

} // namespace device
