// The viewer of a chip through its real widgets, over a store filled with known bytes as a read
// fills it: chip 0 of configuration "1" (bank 2, page 0, 040000-057777) read and verified, chip 1
// not read. Go-to and find are typed and clicked as the operator does; a made-up comparison with
// an image stands in for a board check. Then the window: the cell menu opens the viewer without
// a modal hold on the window, and what is typed into it never reaches the board.
#include "app/chip_viewer.h"
#include "app/main_window.h"
#include "device/mem_map.h"
#include "device/mem_map_view.h"

#include "pseudo_terminal.h"
#include "window_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

#include <memory>

using app::ChipViewer;
using image::ListingMode;

Q_DECLARE_METATYPE(image::ListingMode)

namespace {

constexpr std::int32_t read_chip = device::cell_tag(0, 2, 0);
constexpr std::int32_t unread_chip = device::cell_tag(1, 3, 0);
constexpr int last_word = device::chip_size - 2;

serial::PortList no_system_ports()
{
    return {};
}

void put_word(std::span<std::uint8_t> chip, int offset, std::uint16_t word)
{
    chip[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(word);
    chip[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>(word >> 8);
}

// Chip 0 as a verified read leaves it: code at the start, "ПУСК" twice at odd offsets, a last
// word of its own, erased bytes between.
void fill_store(device::DeviceStore &store)
{
    const std::span<std::uint8_t> chip = store.chip(0);
    std::fill(chip.begin(), chip.end(), 0xFF);
    put_word(chip, 0, 012706); // MOV #1000,SP
    put_word(chip, 2, 001000);
    put_word(chip, 4, 0105737); // TSTB @#177564
    put_word(chip, 6, 0177564);
    for (const int at : {101, 4001}) {
        const std::uint8_t start[] = {0x70, 0x75, 0x73, 0x6B}; // "ПУСК" in КОИ-7
        std::copy(std::begin(start), std::end(start), chip.begin() + at);
    }
    put_word(chip, last_word, 0123456);
    store.rom_loaded[0] = 1;
    store.rom_checksum[0] = device::bank_checksum(chip);
    store.rom_check[0] = device::Check::verified;
}

// The image's chip where the board's differs: the first word's high byte, and the last word.
image::ChipDifference made_up_difference(const device::DeviceStore &store)
{
    image::ChipDifference difference;
    difference.image.assign(store.chip(0).begin(), store.chip(0).end());
    difference.image[1] = 0x14; // 012306 against the board's 012706
    put_word(difference.image, last_word, 0123457);
    difference.ranges = {{last_word, 2}, {1, 1}};
    return difference;
}

QString cell_text(const ChipViewer &viewer, int row, int column)
{
    return viewer.table()->model()->index(row, column).data().toString();
}

// The selected cells as "row:column", in order.
QStringList selected_cells(const ChipViewer &viewer)
{
    QModelIndexList cells = viewer.table()->selectionModel()->selectedIndexes();
    std::sort(cells.begin(), cells.end());
    QStringList texts;
    for (const QModelIndex &cell : cells)
        texts.append(QStringLiteral("%1:%2").arg(cell.row()).arg(cell.column()));
    return texts;
}

// Typed key by key, as the keyboard would, Cyrillic letters too; then Enter.
void type_into(QLineEdit *field, const QString &text)
{
    field->clear();
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
    QCOMPARE(field->text(), text);
    QTest::keyClick(field, Qt::Key_Return);
}

void choose_find_kind(const ChipViewer &viewer, const QString &kind)
{
    const int at = viewer.find_kind()->findText(kind);
    QVERIFY2(at >= 0, qPrintable(kind));
    viewer.find_kind()->setCurrentIndex(at);
}

bool highlighted(const ChipViewer &viewer, int row, int column)
{
    return viewer.table()->model()->index(row, column).data(Qt::BackgroundRole).isValid();
}

} // namespace

class tst_chip_viewer : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void init();
    void cleanup() { viewer.reset(); }
    void a_chip_not_read_says_so();
    void lists_the_chip_as_read();
    void go_to_data();
    void go_to();
    void finds_next_and_before_round_the_end();
    void finds_an_instruction_in_the_disassembly();
    void highlights_what_differs_from_the_image();
    void a_difference_goes_with_the_bytes_it_was_found_in();
    void follows_the_map_and_closes_with_its_cell();
    void goes_with_its_window_while_open();
    void the_cell_menu_opens_it_beside_a_working_terminal();

private:
    std::unique_ptr<device::DeviceStore> store;
    std::unique_ptr<ChipViewer> viewer;
    void open(std::int32_t tag)
    {
        viewer = std::make_unique<ChipViewer>(*store, tag);
        viewer->show();
    }
};

void tst_chip_viewer::init()
{
    viewer.reset();
    store = std::make_unique<device::DeviceStore>();
    fill_store(*store);
}

void tst_chip_viewer::a_chip_not_read_says_so()
{
    open(unread_chip);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Содержимое микросхемы 1"));
    QCOMPARE(
        viewer->place_label()->text(), QStringLiteral("Банк 3, страница 0 · 060000–077777 · не считана"));
    QVERIFY(viewer->not_read_label()->isVisible());
    QCOMPARE(viewer->not_read_label()->text(), QStringLiteral("Микросхема не считана."));
    QVERIFY(!viewer->table()->isVisible());
    QCOMPARE(viewer->table()->model()->rowCount(), 0);
    for (QWidget *control : std::initializer_list<QWidget *>{viewer->address_field(), viewer->go_button(),
             viewer->find_field(), viewer->find_next_button(), viewer->disassembly_button()})
        QVERIFY(!control->isEnabled());
}

void tst_chip_viewer::lists_the_chip_as_read()
{
    open(read_chip);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Содержимое микросхемы 0"));
    QCOMPARE(viewer->place_label()->text(),
        QStringLiteral("Банк 2, страница 0 · 040000–057777 · проверена, сумма ")
            + device::oct_str(store->rom_checksum[0]));
    QVERIFY(viewer->table()->isVisible());
    QVERIFY(!viewer->difference_label()->isVisible());

    QCOMPARE(viewer->table()->model()->rowCount(), 512);
    QCOMPARE(viewer->table()->model()->columnCount(), 10);
    QCOMPARE(cell_text(*viewer, 0, 0), QStringLiteral("040000"));
    QCOMPARE(cell_text(*viewer, 0, 1), QStringLiteral("012706"));
    QCOMPARE(cell_text(*viewer, 0, 4), QStringLiteral("177564"));
    QCOMPARE(cell_text(*viewer, 6, 9), QStringLiteral("·····ПУСК·······"));
    QCOMPARE(cell_text(*viewer, 511, 0), QStringLiteral("057760"));
    QCOMPARE(cell_text(*viewer, 511, 8), QStringLiteral("123456"));
    QCOMPARE(viewer->table()->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("+16"));

    QTest::mouseClick(viewer->disassembly_button(), Qt::LeftButton);
    QVERIFY(viewer->disassembly_button()->isChecked());
    QCOMPARE(viewer->table()->model()->columnCount(), 3);
    QCOMPARE(cell_text(*viewer, 0, 0), QStringLiteral("040000"));
    QCOMPARE(cell_text(*viewer, 0, 1), QStringLiteral("012706 001000"));
    QCOMPARE(cell_text(*viewer, 0, 2), QStringLiteral("MOV     #1000,SP"));
    QCOMPARE(cell_text(*viewer, 1, 0), QStringLiteral("040004"));
    QCOMPARE(cell_text(*viewer, 1, 2), QStringLiteral("TSTB    @#177564"));
    const int last = viewer->table()->model()->rowCount() - 1;
    QCOMPARE(cell_text(*viewer, last, 0), QStringLiteral("057776"));
}

void tst_chip_viewer::go_to_data()
{
    QTest::addColumn<ListingMode>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("message");
    const auto words = ListingMode::words;
    const auto disassembly = ListingMode::disassembly;
    device::DeviceStore known;
    fill_store(known);
    const QString last
        = QString::number(image::ChipListing(known.chip(0), 040000).line_count(disassembly) - 1);
    QTest::newRow("the first word") << words << "40000" << QStringList{"0:1"} << QString();
    QTest::newRow("an odd address: its word") << words << "040001" << QStringList{"0:1"} << QString();
    QTest::newRow("the last word") << words << "57776" << QStringList{"511:8"} << QString();
    QTest::newRow("the last byte") << words << "57777" << QStringList{"511:8"} << QString();
    QTest::newRow("an index word: its instruction")
        << disassembly << "40002" << QStringList{"0:0", "0:1", "0:2"} << QString();
    QTest::newRow("the last word, disassembled")
        << disassembly << "57776" << QStringList{last + ":0", last + ":1", last + ":2"} << QString();
    QTest::newRow("outside") << words << "60000" << QStringList()
                             << QStringLiteral("Адрес 060000 вне микросхемы: она на 040000–057777.");
    QTest::newRow("not octal") << disassembly << "4o000" << QStringList()
                               << QStringLiteral("Только восьмеричные цифры 0-7: \"o\" не подходит.");
}

void tst_chip_viewer::go_to()
{
    QFETCH(ListingMode, mode);
    QFETCH(QString, address);
    QFETCH(QStringList, cells);
    QFETCH(QString, message);
    open(read_chip);
    if (mode == ListingMode::disassembly)
        QTest::mouseClick(viewer->disassembly_button(), Qt::LeftButton);
    type_into(viewer->address_field(), address);
    QCOMPARE(selected_cells(*viewer), cells);
    QCOMPARE(viewer->message_label()->text(), message);
    QCOMPARE(viewer->message_label()->styleSheet().isEmpty(), message.isEmpty());
    if (!cells.isEmpty()) {
        // In view, and where a find goes on from.
        const QModelIndex at = viewer->table()->currentIndex();
        QVERIFY(viewer->table()->viewport()->rect().intersects(viewer->table()->visualRect(at)));
        QCOMPARE(viewer->position()->offset, address.toInt(nullptr, 8) - 040000);
    }
}

void tst_chip_viewer::finds_next_and_before_round_the_end()
{
    open(read_chip);
    choose_find_kind(*viewer, QStringLiteral("Текст"));
    // Across three words: 040144-040150 holds the bytes 040145-040150.
    type_into(viewer->find_field(), QStringLiteral("пуск"));
    QCOMPARE(selected_cells(*viewer), (QStringList{"6:3", "6:4", "6:5"}));
    QCOMPARE(viewer->message_label()->text(), QString());
    QTest::mouseClick(viewer->find_next_button(), Qt::LeftButton);
    QCOMPARE(selected_cells(*viewer), (QStringList{"250:1", "250:2", "250:3"}));
    QTest::mouseClick(viewer->find_next_button(), Qt::LeftButton);
    QCOMPARE(selected_cells(*viewer), (QStringList{"6:3", "6:4", "6:5"}));
    QCOMPARE(viewer->message_label()->text(), QStringLiteral("Поиск продолжен с начала микросхемы."));
    QTest::mouseClick(viewer->find_previous_button(), Qt::LeftButton);
    QCOMPARE(selected_cells(*viewer), (QStringList{"250:1", "250:2", "250:3"}));
    QCOMPARE(viewer->message_label()->text(), QStringLiteral("Поиск продолжен с конца микросхемы."));

    // A word, from the cell clicked: the next after it.
    choose_find_kind(*viewer, QStringLiteral("Слово"));
    QTest::mouseClick(viewer->table()->viewport(), Qt::LeftButton, {},
        viewer->table()->visualRect(viewer->table()->model()->index(250, 4)).center());
    type_into(viewer->find_field(), QStringLiteral("123456"));
    QCOMPARE(selected_cells(*viewer), QStringList{"511:8"});
    type_into(viewer->find_field(), QStringLiteral("123457"));
    QCOMPARE(viewer->message_label()->text(), QStringLiteral("«123457»: не найдено"));
    QCOMPARE(viewer->message_label()->styleSheet(), QStringLiteral("color: #c00000"));
    QCOMPARE(selected_cells(*viewer), QStringList{"511:8"});
}

void tst_chip_viewer::finds_an_instruction_in_the_disassembly()
{
    open(read_chip);
    QTest::mouseClick(viewer->disassembly_button(), Qt::LeftButton);
    choose_find_kind(*viewer, QStringLiteral("Команда"));
    type_into(viewer->find_field(), QStringLiteral("tstb @#177564"));
    QCOMPARE(selected_cells(*viewer), (QStringList{"1:0", "1:1", "1:2"}));
    // Back to the words: the same place, both of its words.
    QTest::mouseClick(viewer->words_button(), Qt::LeftButton);
    QCOMPARE(selected_cells(*viewer), (QStringList{"0:3", "0:4"}));
    type_into(viewer->find_field(), QStringLiteral("HALT"));
    QCOMPARE(viewer->message_label()->text(), QStringLiteral("«HALT»: не найдено"));
}

void tst_chip_viewer::highlights_what_differs_from_the_image()
{
    open(read_chip);
    QCOMPARE(viewer->find_kind()->findText(QStringLiteral("Отличие")), -1);
    viewer->show_difference(made_up_difference(*store));
    QVERIFY(viewer->difference_label()->isVisible());
    QCOMPARE(viewer->difference_label()->text(),
        QStringLiteral("Отличается от образа — байт: 3, участков: 2. Слово образа — в подсказке."));

    QVERIFY(highlighted(*viewer, 0, 1));
    QVERIFY(!highlighted(*viewer, 0, 2));
    QVERIFY(!highlighted(*viewer, 0, 0));
    QVERIFY(highlighted(*viewer, 511, 8));
    QVERIFY(!highlighted(*viewer, 511, 7));
    const auto tooltip = [this](int row, int column) {
        return viewer->table()->model()->index(row, column).data(Qt::ToolTipRole).toString();
    };
    QCOMPARE(tooltip(0, 1), QStringLiteral("В образе 012306, на плате 012706"));
    QCOMPARE(tooltip(511, 8), QStringLiteral("В образе 123457, на плате 123456"));
    QCOMPARE(tooltip(0, 2), QString());

    // Run by run, round the end.
    choose_find_kind(*viewer, QStringLiteral("Отличие"));
    QVERIFY(!viewer->find_field()->isEnabled());
    QTest::mouseClick(viewer->find_next_button(), Qt::LeftButton);
    QCOMPARE(selected_cells(*viewer), QStringList{"0:1"});
    QTest::mouseClick(viewer->find_next_button(), Qt::LeftButton);
    QCOMPARE(selected_cells(*viewer), QStringList{"511:8"});
    QTest::mouseClick(viewer->find_next_button(), Qt::LeftButton);
    QCOMPARE(selected_cells(*viewer), QStringList{"0:1"});

    // In the disassembly the line differs, and the image's words read as what they are.
    QTest::mouseClick(viewer->disassembly_button(), Qt::LeftButton);
    QVERIFY(highlighted(*viewer, 0, 2));
    QVERIFY(!highlighted(*viewer, 1, 2));
    QCOMPARE(tooltip(0, 0),
        QStringLiteral("В образе:  012306 001000  MOV (R3)+,SP\nНа плате:  012706 001000  MOV #1000,SP"));

    // A comparison that found nothing says so.
    viewer->show_difference({{}, made_up_difference(*store).image});
    QCOMPARE(viewer->difference_label()->text(), QStringLiteral("Совпадает с образом"));
    QVERIFY(!highlighted(*viewer, 0, 2));
    QCOMPARE(viewer->find_kind()->findText(QStringLiteral("Отличие")), -1);
}

void tst_chip_viewer::a_difference_goes_with_the_bytes_it_was_found_in()
{
    open(read_chip);
    viewer->show_difference(made_up_difference(*store));
    // Verified again, the same bytes: the difference stays.
    viewer->refresh();
    QVERIFY(highlighted(*viewer, 0, 1));

    // Read anew with other bytes: it is gone, and the new bytes are listed.
    put_word(store->chip(0), 0, 012737);
    viewer->refresh();
    QCOMPARE(cell_text(*viewer, 0, 1), QStringLiteral("012737"));
    QVERIFY(!highlighted(*viewer, 0, 1));
    QVERIFY(!viewer->difference_label()->isVisible());
    QCOMPARE(viewer->find_kind()->findText(QStringLiteral("Отличие")), -1);

    // Forgotten: not read.
    store->reset_rom_state();
    viewer->refresh();
    QVERIFY(viewer->not_read_label()->isVisible());
    QCOMPARE(
        viewer->place_label()->text(), QStringLiteral("Банк 2, страница 0 · 040000–057777 · не считана"));
}

void tst_chip_viewer::follows_the_map_and_closes_with_its_cell()
{
    store->rom_loaded[0] = 0;
    QWidget window;
    device::MemMapView map(*store, &window);
    map.show_configuration(0);
    app::show_chip_viewer(window, *store, map, read_chip);
    app::show_chip_viewer(window, *store, map, read_chip);
    const QList<ChipViewer *> open = window.findChildren<ChipViewer *>();
    QCOMPARE(open.size(), 1);
    QPointer<ChipViewer> shown = open.front();
    QVERIFY(shown->isVisible());
    QVERIFY(shown->not_read_label()->isVisible());

    store->rom_loaded[0] = 1;
    map.refresh();
    QVERIFY(shown->table()->isVisible());
    QCOMPARE(cell_text(*shown, 0, 1), QStringLiteral("012706"));

    // Configuration "17" has no ROM: no cell, no viewer.
    store->set_configuration(16);
    map.show_configuration(16);
    QVERIFY(!shown->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(shown.isNull());
    app::show_chip_viewer(window, *store, map, read_chip);
    QVERIFY(window.findChildren<ChipViewer *>().isEmpty());
}

// The window closed with a viewer open, just after it was opened on a difference: the viewer
// goes with it, its table hidden as the dialog goes without a look at the listing it had.
void tst_chip_viewer::goes_with_its_window_while_open()
{
    auto window = std::make_unique<QWidget>();
    auto *map = new device::MemMapView(*store, window.get());
    map->show_configuration(0);
    window->show();
    ChipViewer *shown = app::show_chip_viewer(*window, *store, *map, read_chip);
    QVERIFY(shown && shown->isVisible());
    shown->show_difference(made_up_difference(*store));
    QPointer<ChipViewer> open = shown;
    window.reset();
    QVERIFY(open.isNull());
}

void tst_chip_viewer::the_cell_menu_opens_it_beside_a_working_terminal()
{
    PseudoTerminal board;
    QVERIFY(board.ok());
    app::MainWindow window({QStringLiteral("--port"), board.slave_path()}, no_system_ports);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const device::MemMapView &map = *window_fixtures::mem_map_view(window);
    QCOMPARE(map.show_contents_action()->text(), QStringLiteral("Показать содержимое…"));
    window_fixtures::choose_from_cell_menu(
        map, device::slot_of(2, 0), &device::MemMapView::show_contents_action);

    auto *shown = window.findChild<ChipViewer *>();
    QVERIFY(shown);
    QCOMPARE(shown->tag(), read_chip);
    QVERIFY(shown->isVisible() && !shown->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(shown->not_read_label()->isVisible());

    // Keys typed into the viewer are the viewer's; the terminal's still go to the board.
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QTest::keyClicks(shown, QStringLiteral("40000"));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::NoModifier);
    QCOMPARE(board.read_exactly(1), QByteArray("A"));
    QTest::qWait(20);
    QCOMPARE(board.read_available(), QByteArray());
}

QTEST_MAIN(tst_chip_viewer)
#include "tst_chip_viewer.moc"
