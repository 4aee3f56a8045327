/*
 * Drives the memory map widget as a user would and compares its cells, menu and signals with the
 * store and with the tags from the map code. The view draws from a store that the test owns: a
 * change in the store appears after refresh(), a change of configuration after
 * show_configuration(). A left click on a cell puts the cell's tag into the menu items, and
 * triggering an item emits a signal carrying that tag. The view itself only asks; carrying out a
 * request is left to whoever receives the signal.
 */
#include "device/device_store.h"
#include "device/mem_cell.h"
#include "device/mem_map_view.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace device;

// One object of this class serves the whole run, so its members outlive a single test. Qt Test
// calls init() before each test function and each data row, and cleanup() after it, also when the
// test failed.
class tst_mem_map_view : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layout_of_the_tab_page();
    void start_up_cells();
    void showing_configuration_21_blanks_cells();
    void cells_follow_the_store();
    void choosing_a_configuration_only_asks_for_it();
    void clicks_without_rom_leave_item_tags_0_data();
    void clicks_without_rom_leave_item_tags_0();
    void click_on_rom_cell_opens_menu_with_its_tag();
    void configuration_17_opens_no_menu();
    void menu_items_report_their_tag();
    void bank_file_item_only_when_asked();
    void contents_item_reports_its_tag_without_a_port();

private:
    // Null where the slot has no cell, so tests call it with places that exist in the map.
    MemCell *cell(int bank, int page) const { return view->cell(slot_of(bank, page)); }
    QList<int> item_tags() const
    {
        // An action whose data was never set also gives 0 from toInt(). A test that expects 0
        // after a click must therefore put another tag there first if it wants to prove the
        // clearing.
        return {view->read_bank_action()->data().toInt(), view->board_checksum_action()->data().toInt(),
            view->save_bank_action()->data().toInt()};
    }
    // The tags the cells carry, 0 where no cell sits.
    MemMapTags tags_of_cells() const
    {
        // Built in the same form as mem_map_tags() returns, so the widgets can be compared with
        // the map code in one step.
        MemMapTags tags{};
        for (int slot = 0; slot < map_slots; ++slot)
            tags[slot] = view->cell(slot) ? view->cell(slot)->tag() : 0;
        return tags;
    }

    // The view goes on reading this store after construction, so the store must outlive it. As a
    // member it does, since cleanup() deletes the view after each test.
    DeviceStore store;
    MemMapView *view = nullptr;
};

// As the window starts: fresh store, configuration "1" drawn.
void tst_mem_map_view::init()
{
    // The store is reset by assignment before the new view is built; otherwise chips marked as
    // read by one test would colour the cells of the next.
    store = DeviceStore();
    view = new MemMapView(store);
    view->resize(480, 440);
    // The widget must be shown before the tests click on it and ask whether its menu is visible.
    view->show();
    view->show_configuration(0);
}

void tst_mem_map_view::cleanup()
{
    delete view;
    view = nullptr;
}

void tst_mem_map_view::layout_of_the_tab_page()
{
    QCOMPARE(view->configuration_label()->text(), QStringLiteral("Номер  конфигурации памяти"));
    QCOMPARE(view->configuration_label()->geometry(), QRect(29, 7, 169, 21));
    QCOMPARE(view->configuration_chooser()->geometry(), QRect(204, 7, 51, 21));
    QCOMPARE(view->configuration_chooser()->count(), 22);
    QCOMPARE(view->configuration_chooser()->itemText(21), QStringLiteral("22"));
    QCOMPARE(view->configuration_chooser()->currentText(), QStringLiteral("1"));
    QVERIFY(!view->configuration_chooser()->isEditable());
    QCOMPARE(view->read_all_button()->text(), QStringLiteral("Считать матобеспечение"));
    QCOMPARE(view->read_all_button()->geometry(), QRect(29, 34, 228, 26));
    QCOMPARE(view->check_image_button()->text(), QStringLiteral("Сверить с образом…"));
    QCOMPARE(view->check_image_button()->geometry(), QRect(262, 34, 180, 26));
    // Geometry is relative to the parent, and the panel starts left of its parent's edge. A cell
    // at x 65 in the panel thus lies at 29, in line with the label and the buttons above.
    QCOMPARE(view->map_panel()->geometry(), QRect(-36, 59, 512, 377));

    // Rows are 47 or 48 pixels apart, so they are listed rather than calculated. Columns are
    // regular: 50 wide with a gap of 6. Bank 6 page 2 is slot 50, at x 65 + 56 * 2 = 177 and y
    // 313.
    const int row_y[] = {28, 75, 122, 170, 217, 265, 313};
    for (int slot = 0; slot < map_slots; ++slot) {
        MemCell *c = view->cell(slot);
        // Checks both directions, a missing cell and one too many. A failed QCOMPARE leaves the
        // function, so past the test below the pointer can be used.
        QCOMPARE(c != nullptr, slot_has_cell(slot));
        if (!c)
            continue;
        QCOMPARE(c->objectName(), QStringLiteral("cell_bank%1_page%2").arg(slot / 8).arg(slot % 8));
        QCOMPARE(c->geometry(), QRect(65 + 56 * (slot % 8), row_y[slot / 8], 50, 40));
        QCOMPARE(c->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(c->parentWidget(), view->map_panel());
    }

    const QString caption
        = QStringLiteral("Стр.     0                 1                2                 3"
                         "                  4                 5               6                 7");
    // The caption is found by its text. Without this flag a missing or altered caption would match
    // nothing in the loop and the test would still pass.
    bool found = false;
    for (QLabel *label : view->map_panel()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label->text() == caption) {
            found = true;
            QCOMPARE(label->pos(), QPoint(57, 361));
        }
    }
    QVERIFY(found);
}

void tst_mem_map_view::start_up_cells()
{
    QCOMPARE(cell(0, 0)->cell_text(), QStringLiteral("ОЗУ"));
    QVERIFY(cell(0, 0)->tiled());
    QCOMPARE(cell(1, 3)->cell_text(), QStringLiteral("ОЗУ"));
    QVERIFY(!cell(1, 3)->font().underline());

    MemCell *chip0 = cell(2, 0);
    QCOMPARE(chip0->objectName(), QStringLiteral("cell_bank2_page0"));
    // cell_text() gives the text as the map code made it, with both line characters, while text()
    // gives what the label displays.
    QCOMPARE(chip0->cell_text(), QStringLiteral("ППЗУ\n\r177777"));
    QCOMPARE(chip0->text(), QStringLiteral("ППЗУ\n177777")); // two lines, the checksum not indented
    QCOMPARE(chip0->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(chip0->font().underline());
    // The tag sits on the widget itself, which is how a click knows its chip: 512 is chip 0 in
    // bank 2 page 0.
    QCOMPARE(chip0->tag(), 512);
    QCOMPARE(cell(6, 1)->tag(), 67076);
    QCOMPARE(cell(6, 2)->tag(), 132613);

    QVERIFY(!cell(2, 1)->tiled());
    QCOMPARE(cell(2, 1)->cell_text(), QString());
}

// The widget test of the bank-crossing runs.
void tst_mem_map_view::showing_configuration_21_blanks_cells()
{
    view->show_configuration(20);
    QCOMPARE(view->configuration_chooser()->currentText(), QStringLiteral("21"));

    // The cells are looked up by object name here, so the test also holds the names to the right
    // places while another configuration is shown.
    for (const char *name : {"cell_bank5_page0", "cell_bank5_page1", "cell_bank5_page2", "cell_bank5_page7",
             "cell_bank6_page0", "cell_bank6_page1", "cell_bank6_page2"}) {
        auto *blank = view->map_panel()->findChild<MemCell *>(QString::fromLatin1(name));
        // Stops the test with the name of the missing cell before the pointer is used.
        QVERIFY2(blank, name);
        QVERIFY2(!blank->tiled(), name);
        QCOMPARE(blank->cell_text(), QString());
        // These cells belonged to configuration "1" a moment ago, where bank 6 pages 1 and 2
        // carried chips. Their old tags have to be cleared, not just their text.
        QCOMPARE(blank->tag(), 0);
    }
    QCOMPARE(cell(5, 6)->objectName(), QStringLiteral("cell_bank5_page6"));
    QCOMPARE(cell(5, 6)->tag(), cell_tag(4, 5, 6));
    QVERIFY(cell(5, 6)->tiled());
    QCOMPARE(cell(4, 0)->cell_text(), QStringLiteral("ОЗУ"));
    // Compares all slots at once, so a leftover tag in a cell not named above is found too.
    QCOMPARE(tags_of_cells(), mem_map_tags(20));
}

void tst_mem_map_view::cells_follow_the_store()
{
    // The fields are written directly and nothing notifies the view, so the refresh() below is
    // what brings them to the cells.
    store.rom_loaded[0] = 1;
    store.chip(0)[0] = 0x02;
    store.rom_checksum[0] = 0x1E02;
    view->refresh();
    QCOMPARE(cell(2, 0)->cell_text(), QStringLiteral("ППЗУ\n\r17002"));
    // Green of the map code becomes this darker green in the palette, and blue becomes full blue.
    QCOMPARE(cell(2, 0)->palette().color(QPalette::WindowText), QColor(0, 128, 0));

    // Forgotten chips: every ROM cell blue again with the reset checksum.
    store.reset_rom_state();
    view->refresh();
    QCOMPARE(cell(2, 0)->cell_text(), QStringLiteral("ППЗУ\n\r177777"));
    QCOMPARE(cell(2, 0)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

// The chooser tells the window; the store and the drawing wait for it.
void tst_mem_map_view::choosing_a_configuration_only_asks_for_it()
{
    store.rom_loaded[0] = 1;
    // One byte other than 0xFF keeps the chip from counting as erased, so the plain green of a
    // read chip can be expected below.
    store.chip(0)[0] = 0x02;
    view->refresh();
    QSignalSpy selected(view, &MemMapView::configuration_selected);
    view->configuration_chooser()->setCurrentIndex(4);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it. A count of exactly 1 also shows that changing the index from code asks
    // for nothing; otherwise show_configuration() could set off a request itself.
    emit view->configuration_chooser()->activated(4);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 4);
    QCOMPARE(store.rom_loaded[0], std::uint8_t{1});
    QCOMPARE(store.configuration(), 0);
    QCOMPARE(cell(2, 0)->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    // In configuration "5" this place is RAM. The tag of chip 0 and the green colour prove that
    // the old map is still drawn.
    QCOMPARE(cell(2, 0)->tag(), cell_tag(0, 2, 0));
}

void tst_mem_map_view::clicks_without_rom_leave_item_tags_0_data()
{
    QTest::addColumn<int>("bank");
    QTest::addColumn<int>("page");
    QTest::newRow("bank 0") << 0 << 0;
    QTest::newRow("RAM") << 1 << 2;
    QTest::newRow("blank") << 3 << 5;
}

void tst_mem_map_view::clicks_without_rom_leave_item_tags_0()
{
    QFETCH(int, bank);
    QFETCH(int, page);
    // Loads the items with 769, chip 1 in bank 3 page 0, so that the zeros after the second click
    // come from clearing and not from the initial state.
    QTest::mouseClick(cell(3, 0), Qt::LeftButton);
    QCOMPARE(item_tags(), (QList<int>{769, 769, 769}));
    // Closed here so that the visibility check at the end speaks of the second click alone.
    view->cell_menu()->close();

    QTest::mouseClick(cell(bank, page), Qt::LeftButton);
    QCOMPARE(item_tags(), (QList<int>{0, 0, 0}));
    QVERIFY(!view->cell_menu()->isVisible());
}

void tst_mem_map_view::click_on_rom_cell_opens_menu_with_its_tag()
{
    // A right click comes first, on a fresh view: it must neither open the menu nor hand a tag to
    // the items.
    QTest::mouseClick(cell(6, 2), Qt::RightButton);
    QVERIFY(!view->cell_menu()->isVisible());
    QCOMPARE(item_tags(), (QList<int>{0, 0, 0}));

    QTest::mouseClick(cell(6, 2), Qt::LeftButton);
    QCOMPARE(item_tags(), (QList<int>{132613, 132613, 132613}));
    // The click has returned while the menu is still open, so the menu must be opened without
    // waiting for a choice. Opened in a blocking way, it would hold the test inside mouseClick().
    QVERIFY(view->cell_menu()->isVisible());
    view->cell_menu()->close();
}

void tst_mem_map_view::configuration_17_opens_no_menu()
{
    view->show_configuration(16);
    for (int slot = 0; slot < map_slots; ++slot) {
        MemCell *c = view->cell(slot);
        if (!c)
            continue;
        // No click opens a menu, so nothing has to be closed between the cells.
        QTest::mouseClick(c, Qt::LeftButton);
        QVERIFY2(!view->cell_menu()->isVisible(), qPrintable(c->objectName()));
    }
    QCOMPARE(first_tagged_slot(tags_of_cells(), 0), -1);
    for (int bank = 1; bank <= 6; ++bank)
        QCOMPARE(cell(bank, 0)->cell_text(), QStringLiteral("ОЗУ"));
}

void tst_mem_map_view::menu_items_report_their_tag()
{
    QSignalSpy read_bank(view, &MemMapView::read_bank_requested);
    QSignalSpy board_checksum(view, &MemMapView::board_checksum_requested);
    QSignalSpy save_bank(view, &MemMapView::save_bank_requested);
    // The click must come before the triggers, because it is what gives the items their tag: 1026
    // is 4 * 256 + 2, chip 2 in bank 4 page 0.
    QTest::mouseClick(cell(4, 0), Qt::LeftButton);
    view->read_bank_action()->trigger();
    view->board_checksum_action()->trigger();
    view->save_bank_action()->trigger();
    view->cell_menu()->close();
    QCOMPARE(read_bank.count(), 1);
    QCOMPARE(read_bank.at(0).at(0).toInt(), 1026);
    QCOMPARE(board_checksum.at(0).at(0).toInt(), 1026);
    QCOMPARE(save_bank.at(0).at(0).toInt(), 1026);
    QCOMPARE(view->read_bank_action()->text(), QStringLiteral("Считать содержимое банка"));
    QCOMPARE(
        view->board_checksum_action()->text(), QStringLiteral("Расчитать контрольную сумму банка в ЧПУ"));
    QCOMPARE(view->save_bank_action()->text(), QStringLiteral("Сохранить содержимое банка в файл"));

    QSignalSpy read_all(view, &MemMapView::read_all_requested);
    QTest::mouseClick(view->read_all_button(), Qt::LeftButton);
    QCOMPARE(read_all.count(), 1);
    QSignalSpy check_image(view, &MemMapView::check_image_requested);
    QTest::mouseClick(view->check_image_button(), Qt::LeftButton);
    QCOMPARE(check_image.count(), 1);
    // Still 1: the image check button must not start a read of everything as well.
    QCOMPARE(read_all.count(), 1);
}

void tst_mem_map_view::bank_file_item_only_when_asked()
{
    // isVisible() of an action is its own setting and does not depend on an open menu, so no click
    // is needed here.
    QVERIFY(!view->save_bank_action()->isVisible());
    QVERIFY(view->read_bank_action()->isVisible() && view->board_checksum_action()->isVisible());
    view->set_bank_file_item_visible(true);
    QVERIFY(view->save_bank_action()->isVisible());
}

// What was read is shown without the board: the item stays when the reads are disabled.
void tst_mem_map_view::contents_item_reports_its_tag_without_a_port()
{
    QSignalSpy show_contents(view, &MemMapView::show_contents_requested);
    // The reads are switched off before the click, so the click has to fill in the tag and open
    // the menu even then.
    view->set_reads_enabled(false, QStringLiteral("Порт не открыт"));
    QTest::mouseClick(cell(6, 2), Qt::LeftButton);
    QVERIFY(view->show_contents_action()->isVisible());
    QVERIFY(view->show_contents_action()->isEnabled());
    QVERIFY(!view->read_bank_action()->isEnabled());
    // trigger() does nothing on a disabled action, so the signal counted below also depends on
    // this item having stayed enabled.
    view->show_contents_action()->trigger();
    view->cell_menu()->close();
    QCOMPARE(show_contents.count(), 1);
    QCOMPARE(show_contents.at(0).at(0).toInt(), cell_tag(5, 6, 2));
    QCOMPARE(view->show_contents_action()->text(), QStringLiteral("Показать содержимое…"));
}

// Widgets need a QApplication, which this main creates; the guiless one used for the plain map
// tests would not do.
QTEST_MAIN(tst_mem_map_view)
#include "tst_mem_map_view.moc"
