// "Показать содержимое…" of a ROM cell: the chip as read, at its board addresses, as octal words
// with their text ("Слова") or as its disassembly ("Дизассемблер"); go to an octal address; find
// a word, a text or an instruction, the next or the one before, round past the chip's end. A chip
// not read says so. What a comparison with a saved image found different in the chip is
// highlighted, the image's word in the tooltip, and "Отличие" steps from one run of it to the next.
//
// It is opened, not run: the terminal goes on working behind it. It shows the store and changes
// nothing; refresh() follows the store as the map's redraws tell of it (show_chip_viewer()).
#pragma once

#include "device/device_store.h"
#include "image/chip_difference.h"
#include "image/chip_listing.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;

namespace device {
class MemMapView;
} // namespace device

namespace app {

class ChipListingModel;

class ChipViewer : public QDialog {
    Q_OBJECT
public:
    // The chip of the ROM cell with `tag` (device/mem_map.h) of the store's configuration.
    ChipViewer(const device::DeviceStore &store, std::int32_t tag, QWidget *parent = nullptr);
    ~ChipViewer() override;

    std::int32_t tag() const { return tag_; }

    // The store changed: a chip read anew is listed anew, and a difference found in its old bytes
    // is dropped; a chip forgotten says it is not read. Once the configuration has no such cell
    // any more, the viewer closes.
    void refresh();
    // What a comparison with a saved image found in the chip as it is read now.
    void show_difference(const image::ChipDifference &difference);

    // Where the view stands: what go-to led to, what find found, or the cell clicked last.
    std::optional<image::ByteRange> position() const { return position_; }

    // The elements, for tests.
    QLabel *place_label() const { return place_label_; }
    QLabel *difference_label() const { return difference_label_; }
    QRadioButton *words_button() const { return words_button_; }
    QRadioButton *disassembly_button() const { return disassembly_button_; }
    QLineEdit *address_field() const { return address_field_; }
    QPushButton *go_button() const { return go_button_; }
    QComboBox *find_kind() const { return find_kind_; }
    QLineEdit *find_field() const { return find_field_; }
    QPushButton *find_previous_button() const { return find_previous_button_; }
    QPushButton *find_next_button() const { return find_next_button_; }
    QTableView *table() const { return table_; }
    QLabel *not_read_label() const { return not_read_label_; }
    QLabel *message_label() const { return message_label_; }

private:
    QWidget *build_controls();
    QWidget *build_find_row();
    void build_table();
    void set_mode(image::ListingMode mode);
    void show_listing();
    void show_place();
    void show_difference_count();
    void go_to();
    void find(image::Direction direction);
    void find_kind_chosen();
    void stand_at(image::ByteRange range);
    void moved_to(const QModelIndex &index);
    void say(const QString &text, bool wrong);

    const device::DeviceStore &store_;
    const std::int32_t tag_;
    std::unique_ptr<image::ChipListing> listing_;
    image::DifferingBytes differing_;
    // Whether a comparison with an image was shown for the bytes listed.
    bool compared_ = false;
    image::ListingMode mode_ = image::ListingMode::words;
    std::optional<image::ByteRange> position_;
    ChipListingModel *model_ = nullptr;

    QLabel *place_label_ = nullptr;
    QLabel *difference_label_ = nullptr;
    QRadioButton *words_button_ = nullptr;
    QRadioButton *disassembly_button_ = nullptr;
    QLineEdit *address_field_ = nullptr;
    QPushButton *go_button_ = nullptr;
    QComboBox *find_kind_ = nullptr;
    QLineEdit *find_field_ = nullptr;
    QPushButton *find_previous_button_ = nullptr;
    QPushButton *find_next_button_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QTableView *table_ = nullptr;
    QLabel *not_read_label_ = nullptr;
    QLabel *message_label_ = nullptr;
};

// Opens the viewer of the ROM cell with `tag` over `parent`, or brings forward the one open
// already, and returns it; it follows the map's redraws. Null when no such cell is on the map.
ChipViewer *show_chip_viewer(
    QWidget &parent, const device::DeviceStore &store, const device::MemMapView &map, std::int32_t tag);

} // namespace app
