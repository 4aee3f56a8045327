// The content of the tab page "Математическое обеспечение": the configuration row,
// the memory map panel with its 41 cells, and the cell menu. It shows the device
// store and changes nothing; what the operator asks for goes out as signals:
//   read_bank_requested / board_checksum_requested / save_bank_requested /
//   show_contents_requested(tag)      a menu item was chosen over the ROM cell with that tag
//   refreshed()                       the cells were drawn anew from the store
//   read_all_requested()              "Считать матобеспечение"
//   check_image_requested()           "Сверить с образом…"
//   configuration_selected(index)     the operator picked a configuration in the chooser; the
//                                     window has the engine take it, then shows it here.
#pragma once

#include "device/device_store.h"
#include "device/mem_map.h"

#include <QWidget>

#include <array>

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
    explicit MemMapView(const DeviceStore &store, QWidget *parent = nullptr);

    // Selects configuration `index` (0-21) in the chooser and draws it.
    void show_configuration(int index);
    // Redraws every cell of the selected configuration from the store's flags and checksums.
    void refresh();

    // The index selected in the configuration chooser (0-21).
    int selected_configuration() const;

    // "Сохранить содержимое банка в файл" is offered only when the program was started with "-f".
    void set_bank_file_item_visible(bool visible);

    // "Считать матобеспечение", "Сверить с образом…" and the menu's two reads work only over
    // an open port; disabled, they give `reason` as their tooltip.
    void set_reads_enabled(bool enabled, const QString &reason);

    // The elements, for the window and for tests. The cell of `slot` is null where no cell sits.
    QLabel *configuration_label() const { return configuration_label_; }
    QComboBox *configuration_chooser() const { return configuration_chooser_; }
    QToolButton *read_all_button() const { return read_all_button_; }
    QToolButton *check_image_button() const { return check_image_button_; }
    QFrame *map_panel() const { return map_panel_; }
    MemCell *cell(int slot) const { return cells_[slot]; }
    QMenu *cell_menu() const { return cell_menu_; }
    QAction *read_bank_action() const { return read_bank_action_; }
    QAction *board_checksum_action() const { return board_checksum_action_; }
    QAction *save_bank_action() const { return save_bank_action_; }
    QAction *show_contents_action() const { return show_contents_action_; }

signals:
    void read_bank_requested(int tag);
    void board_checksum_requested(int tag);
    void save_bank_requested(int tag);
    void show_contents_requested(int tag);
    void read_all_requested();
    void check_image_requested();
    void configuration_selected(int index);
    void refreshed();

private:
    void build_configuration_row();
    void build_map_panel();
    void build_cell_menu();
    QAction *add_item(const QString &name, const QString &caption, void (MemMapView::*signal)(int));
    void open_cell_menu(const MemCell &cell);

    const DeviceStore &store_;
    QLabel *configuration_label_ = nullptr;
    QComboBox *configuration_chooser_ = nullptr;
    QToolButton *read_all_button_ = nullptr;
    QToolButton *check_image_button_ = nullptr;
    QFrame *map_panel_ = nullptr;
    std::array<MemCell *, map_slots> cells_{};
    QMenu *cell_menu_ = nullptr;
    QAction *read_bank_action_ = nullptr;
    QAction *board_checksum_action_ = nullptr;
    QAction *save_bank_action_ = nullptr;
    QAction *show_contents_action_ = nullptr;
};

} // namespace device
